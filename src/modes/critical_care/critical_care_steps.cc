#include "modes/critical_care/critical_care_steps.h"

#include "records/convert.h"

namespace tkb {

const char kUngroupableTkb[] = "UZ01Z";

namespace {

constexpr ItemId kDateItems[] = {ItemId::kCCDate, ItemId::kDISDATE};

}  // namespace

bool IsValidDateText(std::string_view text) {
  if (text.size() != 8) return false;
  // A part without digits reads as 0, which no valid year, month or day has; parts of at most
  // four digits cannot overflow, so the lenient reading decides exactly as the strict one would.
  return IsValidDate(ParseIntLenient(text.substr(0, 4)), ParseIntLenient(text.substr(4, 2)),
                     ParseIntLenient(text.substr(6, 2)));
}

bool CheckEpisodeDates(Episode& episode) {
  bool valid = true;
  for (ItemId item : kDateItems) {
    const std::string* date = episode.FindField(item);
    if (date == nullptr || date->empty()) {
      episode.AddError(GroupingError(item, std::string(), kIsBlank, ErrorSection::kEpisode));
      valid = false;
    } else if (!IsValidDateText(*date)) {
      episode.AddError(GroupingError(item, *date, kIsInvalid, ErrorSection::kEpisode));
      valid = false;
    }
  }
  return valid;
}

const TriggerEntry* FindCriticalCareMatch(const TriggerLookup& triggers, Episode& episode,
                                          const std::string& value) {
  TriggerMatch match;
  if (!triggers.Find(episode, value, &match, /*dgvpMode=*/true)) return nullptr;
  return match.entry;
}

bool FinishEpisode(Episode& episode) {
  if (episode.errors.empty()) {
    episode.success = true;
    return true;
  }
  episode.SetField(ItemId::kTKB, kUngroupableTkb);
  episode.success = false;
  return false;
}

}  // namespace tkb
