#include "modes/critical_care/pcc_processor.h"

#include <string>

#include "explain/trace_sink.h"
#include "modes/critical_care/critical_care_steps.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

constexpr ItemId kUnitFunction = ItemId::kPCC_CCUF;
constexpr ItemId kDischargeMethod = ItemId::kDISMETH;
constexpr ItemId kCareDate = ItemId::kCCDate;
constexpr ItemId kDischargeDate = ItemId::kDISDATE;
constexpr ItemId kDiagnosis = ItemId::kDiagnosis;
constexpr ItemId kProcedure = ItemId::kProcedure;
constexpr ItemId kDominantCode = ItemId::kDomCC;

// Only this many episodes of a spell may count the code "13".
const char kLimitedCode[] = "13";
constexpr int32_t kMaxEpisodesWith13 = 7;
// What an episode without any activity code is grouped by.
const char kNoActivityCode[] = "99";
// A discharge by death recorded on another day than the episode's is not the episode's own.
const char kDiedInCare[] = "4";
const char kDiedElsewhere[] = "9";
// The TKB of the long runs, and how long a run may grow before its codes are regrouped.
const char kLongRunTkb[] = "XB06Z";
constexpr int64_t kLongRunLimit = 90;
// The refinement table is keyed by the TKB's first four characters.
constexpr size_t kRefinementKeyLength = 4;

void UpperCaseCodes(Episode& episode, ItemId item) {
  for (std::string& code : episode.ArrayField(item)) ToUpperInPlace(&code);
}

// Blanks "13" on the episodes past the spell's limit; an episode left without any code is
// grouped as "99". Returns true when the episode counts towards the limit.
bool LimitActivityCodes(Episode& episode, int32_t episodesWith13) {
  TextList& codes = episode.ArrayField(ItemId::kCCAC);
  bool counts13 = false;
  bool anyCode = false;
  for (std::string& code : codes) {
    if (code == kLimitedCode) {
      if (episodesWith13 < kMaxEpisodesWith13) {
        counts13 = true;
      } else {
        code.clear();
      }
    }
    if (!code.empty()) anyCode = true;
  }
  if (!anyCode) codes.push_back(kNoActivityCode);
  return counts13;
}

void RewriteDischargeMethod(Episode& episode) {
  std::string* method = episode.FindField(kDischargeMethod);
  if (method == nullptr || *method != kDiedInCare) return;
  if (episode.FieldOrEmpty(kCareDate) != episode.FieldOrEmpty(kDischargeDate)) {
    *method = kDiedElsewhere;
  }
}

}  // namespace

PCCProcessor::PCCProcessor() : dominantCode_(/*rankFloor=*/0, kProcedure) {}

bool PCCProcessor::Initialise(const ReferenceDataStore& store) {
  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck("PCC_CCUF", false, kUnitFunction);
  validator_->AddCheck("CCAC", true, ItemId::kCCAC);
  validator_->AddCheck("DISMETH", false, kDischargeMethod);
  validator_->AddCheck("ICD", true, kDiagnosis);
  validator_->AddCheck("OPCS", true, kProcedure);

  StepBinder steps(engine_.Initialise(store));
  steps.Bind(dominantCode_, engine_, store, "PCCHier", "PCC1")
      .Bind(refinements_, engine_, store, "PCC2", "TKB6");
  if (!steps.ok()) return false;
  // Only a successful initialisation sets the field lists.
  SetFieldLists({}, NamesOf({ItemId::kTKB}), {},
                NamesOf({ItemId::kPROCODET, kCareDate, kDischargeDate, kDischargeMethod,
                         kUnitFunction, ItemId::kCCAC, kProcedure, kDiagnosis}));
  return true;
}

bool PCCProcessor::Process(Spell& spell) {
  SpellCounters counters;
  bool allGrouped = true;
  for (Episode& episode : spell.episodes) {
    if (!GroupEpisode(episode, counters)) allGrouped = false;
  }
  spell.success = allGrouped;
  return true;
}

bool PCCProcessor::GroupEpisode(Episode& episode, SpellCounters& counters) const {
  bool valid = false;
  RunStep("Checks", episode, [&] { valid = ValidateEpisode(episode); });
  RunStep("ActivityCodes", episode, [&] {
    // The "13" limit counts every episode of the spell, valid or not.
    if (LimitActivityCodes(episode, counters.episodesWith13)) ++counters.episodesWith13;
    RewriteDischargeMethod(episode);
  });
  RunStep("DominantCode", episode, [&] {
    if (valid && GroupingReady()) GroupByDominantCode(episode, counters);
  });
  return FinishEpisode(episode);
}

bool PCCProcessor::ValidateEpisode(Episode& episode) const {
  // Without a validator the episode is never valid, but its dates are still checked and its
  // codes still upper-cased, so the answer names what is wrong with it.
  bool valid = CheckEpisodeDates(episode);
  UpperCaseCodes(episode, kDiagnosis);
  UpperCaseCodes(episode, kProcedure);
  if (validator_ == nullptr || !validator_->Validate(episode)) valid = false;
  return valid;
}

void PCCProcessor::GroupByDominantCode(Episode& episode, SpellCounters& counters) const {
  int32_t position = dominantCode_.Select(episode);
  if (position < 0) return;
  GroupAndRefine(episode, position);
  FollowLongRun(episode, "52", "57", &counters.run52);
  FollowLongRun(episode, "53", "58", &counters.run53);
}

void PCCProcessor::GroupAndRefine(Episode& episode, int32_t position) const {
  if (dominantCode_.Group(episode, position) == nullptr) return;
  const std::string key(episode.FieldOrEmpty(ItemId::kTKB).substr(0, kRefinementKeyLength));
  const TriggerEntry* refined = FindCriticalCareMatch(refinements_, episode, key);
  if (refined != nullptr) episode.SetField(ItemId::kTKB, refined->result);
}

void PCCProcessor::FollowLongRun(Episode& episode, const char* code, const char* replacement,
                                 int64_t* run) const {
  if (episode.FieldOrEmpty(ItemId::kTKB) != kLongRunTkb ||
      episode.FieldOrEmpty(kDominantCode) != code) {
    *run = 0;
    return;
  }
  if (++*run <= kLongRunLimit) return;
  for (std::string& activity : episode.ArrayField(ItemId::kCCAC)) {
    if (activity == code) activity = replacement;
  }
  int32_t position = dominantCode_.Select(episode);
  if (position >= 0) GroupAndRefine(episode, position);
}

}  // namespace tkb
