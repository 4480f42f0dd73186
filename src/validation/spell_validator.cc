#include "validation/spell_validator.h"

#include <algorithm>
#include <boost/functional/hash.hpp>
#include <boost/unordered_set.hpp>
#include <cstdint>
#include <string_view>
#include <vector>

#include "records/convert.h"

namespace tkb {
namespace {

constexpr size_t kMaxEpisodes = 87;
constexpr int64_t kDaysPerYear = 365;

const char kAgeMissingText[] = "Age must be present in every episode";

// The findings the spell validator records itself carry the episode section, whatever the
// section of its inherited checks.
GroupingError SpellFinding(ItemId field, ErrorMessage message) {
  return GroupingError(std::string(NameOf(field)), std::string(), message, ErrorSection::kEpisode);
}

bool SameText(const std::string* first, const std::string* second) {
  return first != nullptr && second != nullptr && *first == *second;
}

// What one Validate call has already reported; each kind of finding is recorded once per spell.
struct Reported {
  bool ageFalls = false;
  bool ageRises = false;
  bool idRepeated = false;
  std::vector<ItemId> items;
  // Views into the episodes' own texts, which stay in place while the spell is validated.
  boost::unordered_set<std::string_view, boost::hash<std::string_view>> seenIds;
};

// Records `message` once; false in every case, for the caller's verdict.
bool Once(bool* reported, ItemId field, ErrorMessage message, Spell& spell) {
  if (!*reported) {
    *reported = true;
    spell.AddError(SpellFinding(field, message));
  }
  return false;
}

bool CheckConsistency(const std::vector<ItemId>& items, const Episode& previous,
                      const Episode& current, Reported& reported, Spell& spell) {
  bool valid = true;
  for (ItemId item : items) {
    if (SameText(previous.FindField(item), current.FindField(item))) continue;
    valid = false;
    bool known =
        std::find(reported.items.begin(), reported.items.end(), item) != reported.items.end();
    if (!known) {
      reported.items.push_back(item);
      spell.AddError(SpellFinding(item, kInconsistentInSpell));
    }
  }
  return valid;
}

// Both ages must be present (checked by the caller).
bool CheckAges(const std::string& previousAge, const std::string& currentAge,
               const Episode& previous, Reported& reported, Spell& spell) {
  // Wide arithmetic: saturated ages and day counts must not overflow.
  int64_t firstAge = ParseIntLenient(previousAge);
  int64_t secondAge = ParseIntLenient(currentAge);
  int64_t days = ParseIntLenient(previous.FieldOrEmpty(ItemId::kEpiDur));
  bool valid = true;
  if (secondAge < firstAge) {
    valid = Once(&reported.ageFalls, ItemId::kAge, kFallsInEpisodes, spell);
  }
  if (secondAge - firstAge > (days + kDaysPerYear) / kDaysPerYear) {
    valid = Once(&reported.ageRises, ItemId::kAge, kRisesMoreThanExpected, spell);
  }
  return valid;
}

// An identifier is compared and remembered only when the previous episode has one too.
bool CheckIdentifier(const Episode& previous, const Episode& current, Reported& reported,
                     Spell& spell) {
  const std::string* id = current.FindField(ItemId::kId);
  if (previous.FindField(ItemId::kId) == nullptr || id == nullptr) return true;
  if (reported.seenIds.insert(*id).second) return true;
  return Once(&reported.idRepeated, ItemId::kId, kNotUniqueInSpell, spell);
}

}  // namespace

bool SpellValidator::Validate(Spell& spell) const {
  bool valid = true;
  Reported reported;
  const std::vector<Episode>& episodes = spell.episodes;
  if (episodes.empty() || episodes.size() > kMaxEpisodes) {
    spell.AddError(SpellFinding(ItemId::kNoItem, kSpellExceedsEpisodes));
    valid = false;
  }
  if (!episodes.empty()) {
    if (const std::string* id = episodes.front().FindField(ItemId::kId))
      reported.seenIds.insert(*id);
  }

  for (size_t i = 1; i < episodes.size(); ++i) {
    const Episode& previous = episodes[i - 1];
    const Episode& current = episodes[i];
    if (!CheckConsistency(consistencyItems_, previous, current, reported, spell)) valid = false;
    const std::string* previousAge = previous.FindField(ItemId::kAge);
    const std::string* currentAge = current.FindField(ItemId::kAge);
    if (previousAge == nullptr || currentAge == nullptr) {
      // Without ages the later comparisons mean nothing: validation ends here.
      spell.AddError(GroupingError(std::string(NameOf(ItemId::kAge)), kAgeMissingText));
      return false;
    }
    if (!CheckAges(*previousAge, *currentAge, previous, reported, spell)) valid = false;
    if (!CheckIdentifier(previous, current, reported, spell)) valid = false;
  }

  if (!EpisodeValidator::Validate(spell)) valid = false;
  return valid;
}

}  // namespace tkb
