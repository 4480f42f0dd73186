#include "modes/critical_care/acc_processor.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "explain/trace_sink.h"
#include "modes/critical_care/critical_care_steps.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

constexpr ItemId kUnitFunction = ItemId::kACC_CCUF;
constexpr ItemId kDaysList = ItemId::kACCDays;
constexpr ItemId kStartDate = ItemId::kCC_Start_Date;
constexpr ItemId kDischargeDate = ItemId::kCC_Discharge_Date;
constexpr ItemId kCalculatedDays = ItemId::kCalc_CC_Days;
constexpr ItemId kFlag = ItemId::kFlag;
const char kFlagged[] = "F";
const char kAccGroupingErrorDetail[] = "UZ13";

struct DayCount {
  ItemId item;
  // What an invalid value becomes. The counts that feed the consistency flag are repaired so
  // that the flag can still be judged.
  const char* replacement;
};

// The ten day counts, in the order "ACCDays" lists them.
const DayCount kDayCounts[] = {
    {ItemId::kBCSD, ""},   {ItemId::kACSD, ""},   {ItemId::kBRSD, "0"}, {ItemId::kARSD, "0"},
    {ItemId::kRSD, ""},    {ItemId::kNSD, ""},    {ItemId::kDSD, ""},   {ItemId::kLSD, ""},
    {ItemId::kCCL2D, "0"}, {ItemId::kCCL3D, "0"},
};

const std::string kNoText;

// Appends the ten day counts to "ACCDays" ("" for a count the episode lacks); elements a request
// supplied stay in front.
void GatherDayCounts(Episode& episode) {
  TextList& days = episode.ArrayField(kDaysList);
  days.reserve(days.size() + std::size(kDayCounts));
  for (const DayCount& count : kDayCounts) {
    const std::string* value = episode.FindField(count.item);
    days.push_back(value == nullptr ? kNoText : *value);
  }
}

// The sum of two day counts read leniently; absent counts are created empty and count as 0.
// 64 bits, as two counts near the 32-bit limit must not wrap.
int64_t SumOfCounts(Episode& episode, ItemId first, ItemId second) {
  return static_cast<int64_t>(ParseIntLenient(episode.Field(first))) +
         ParseIntLenient(episode.Field(second));
}

// "Calc_CC_Days" is the number of calendar days from start to discharge, both counted, or -1
// when the dates are unusable; "Flag" marks dates or day counts that cannot be right.
void CountCriticalCareDays(Episode& episode) {
  const std::string* start = episode.FindField(kStartDate);
  const std::string* discharge = episode.FindField(kDischargeDate);
  int64_t days = -1;
  if (start != nullptr && !start->empty() && discharge != nullptr && !discharge->empty()) {
    int64_t difference = DaysBetween(*start, *discharge);
    if (difference >= 0) days = difference + 1;
  }
  bool inconsistent = days < 0;
  int64_t levelDays = SumOfCounts(episode, ItemId::kCCL2D, ItemId::kCCL3D);
  int64_t respiratoryDays = SumOfCounts(episode, ItemId::kARSD, ItemId::kBRSD);
  if (levelDays > days) inconsistent = true;
  if (respiratoryDays > days) inconsistent = true;
  if (respiratoryDays > levelDays) inconsistent = true;
  // The flag is only ever raised, never cleared.
  if (inconsistent) episode.SetField(kFlag, kFlagged);
  episode.SetField(kCalculatedDays, ToText(days));
}

}  // namespace

bool ACCProcessor::Initialise(const ReferenceDataStore& store) {
  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck("ACC_CCUF", false, kUnitFunction);
  for (const DayCount& count : kDayCounts) {
    validator_->AddCheck("ACCDays", true, count.replacement, count.item);
  }

  StepBinder steps(engine_.Initialise(store));
  if (!steps.Bind(unitFunctionTriggers_, engine_, store, "ACC1", kUnitFunction).ok()) return false;
  // Only a successful initialisation sets the field lists; a failed one keeps those of the
  // last success (none before the first).
  SetFieldLists({}, NamesOf({ItemId::kTKB, kCalculatedDays, kFlag}), {},
                NamesOf({kUnitFunction, ItemId::kBCSD, ItemId::kACSD, ItemId::kBRSD, ItemId::kARSD,
                         ItemId::kRSD, ItemId::kNSD, ItemId::kDSD, ItemId::kLSD, ItemId::kCCL2D,
                         ItemId::kCCL3D, kStartDate, kDischargeDate}));
  return true;
}

bool ACCProcessor::Process(Spell& spell) {
  bool allGrouped = true;
  for (Episode& episode : spell.episodes) {
    if (!GroupEpisode(episode)) allGrouped = false;
  }
  spell.success = allGrouped;
  return true;
}

bool ACCProcessor::GroupEpisode(Episode& episode) const {
  // The verdict is not used: the errors recorded and the repaired counts are what count.
  RunStep("Checks", episode, [&] {
    if (validator_ != nullptr) validator_->Validate(episode);
  });
  RunStep("DayCounts", episode, [&] { GatherDayCounts(episode); });
  RunStep("UnitFunction", episode, [&] {
    if (unitFunctionTriggers_.bound()) FindUnitFunctionTkb(episode);
  });
  RunStep("CriticalCareDays", episode, [&] { CountCriticalCareDays(episode); });
  return FinishEpisode(episode);
}

void ACCProcessor::FindUnitFunctionTkb(Episode& episode) const {
  const std::string* unitFunction = episode.FindField(kUnitFunction);
  const std::string& code = unitFunction == nullptr ? kNoText : *unitFunction;
  const TriggerEntry* entry = FindCriticalCareMatch(unitFunctionTriggers_, episode, code);
  if (entry == nullptr) return;
  episode.SetField(ItemId::kTKB, entry->result);
  if (entry->detail == kAccGroupingErrorDetail) {
    episode.AddError(GroupingError(kUnitFunction, code, kAccGroupingError, ErrorSection::kEpisode));
  }
}

}  // namespace tkb
