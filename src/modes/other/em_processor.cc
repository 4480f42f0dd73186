#include "modes/other/em_processor.h"

#include <boost/unordered_set.hpp>
#include <string_view>
#include <vector>

#include "explain/trace_sink.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

constexpr ItemId kAge = ItemId::kAge;
constexpr ItemId kPatientGroup = ItemId::kAEPatGroup;
constexpr ItemId kInvest = ItemId::kInvest;
constexpr ItemId kTreat = ItemId::kTreat;
constexpr ItemId kTkb = ItemId::kTKB;
const char kUngroupable[] = "UZ01Z";
// What an attendance without investigations or without treatments is grouped as.
const char kNoInvestigation[] = "24";
const char kNoTreatment[] = "99";
const std::string kNoText;

bool IsEmpty(const TextList* list) { return list == nullptr || list->empty(); }

// An attendance needs at least one of its two code lists; the missing one is defaulted.
void DefaultCodeLists(Episode& episode) {
  bool noInvestigation = IsEmpty(episode.FindArrayField(kInvest));
  bool noTreatment = IsEmpty(episode.FindArrayField(kTreat));
  if (noInvestigation && noTreatment) {
    episode.AddError(GroupingError(kInvest, "", 0, kIsBlank, ErrorSection::kEpisode));
    episode.AddError(GroupingError(kTreat, "", 0, kIsBlank, ErrorSection::kEpisode));
  } else if (noInvestigation) {
    episode.ArrayField(kInvest).assign(1, kNoInvestigation);
  } else if (noTreatment) {
    episode.ArrayField(kTreat).assign(1, kNoTreatment);
  }
}

// "TKB" is read without creating it, so that rules see it only when the request or a match
// supplied it.
const std::string* CurrentTkb(const Episode& episode) { return episode.FindField(kTkb); }

}  // namespace

bool EMProcessor::PatientGroupStep::Initialise(const RuleEngine& engine,
                                               const ReferenceDataStore& store) {
  return triggers_.Bind(engine, store, "EM", kPatientGroup);
}

void EMProcessor::PatientGroupStep::Run(Episode& episode) const {
  if (!triggers_.bound() || !episode.errors.empty()) return;
  const std::string* tkb = CurrentTkb(episode);
  if (tkb == nullptr || tkb->empty()) return;
  const std::string* group = episode.FindField(kPatientGroup);
  TriggerMatch match;
  if (!triggers_.Find(episode, group ? *group : kNoText, &match)) return;
  if (match.entry->result != kUngroupable) episode.SetField(kTkb, match.entry->result);
}

bool EMProcessor::Initialise(const ReferenceDataStore& store) {
  // The validator of an earlier initialisation reads the store as it was before this reload.
  validator_.reset();
  // Without the validator, which only a success builds, the combinations are never searched.
  StepBinder steps(combinationTriggers_.Bind(engine_, store, "EM", "Combination") &&
                   engine_.Initialise(store));
  if (!steps.Bind(patientGroup_, engine_, store).ok()) return false;
  // Only an initialisation that gets this far sets the field lists.
  SetFieldLists({}, NamesOf({kTkb}), {}, NamesOf({kAge, kPatientGroup, kInvest, kTreat}));

  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck("Invest", true, kInvest);
  validator_->AddCheck("Treat", true, kTreat);
  validator_->AddCheck("Age", false, kAge);
  validator_->AddCheck("AEPatGroup", true, kPatientGroup);
  return true;
}

bool EMProcessor::Process(Spell& spell) {
  bool allGrouped = true;
  for (Episode& episode : spell.episodes) {
    if (!GroupEpisode(episode)) allGrouped = false;
  }
  spell.success = allGrouped;
  return true;
}

bool EMProcessor::GroupEpisode(Episode& episode) {
  bool ready = Ready();
  if (ready) {
    DefaultCodeLists(episode);
    bool valid = false;
    RunStep("Checks", episode, [&] { valid = validator_->Validate(episode); });
    if (valid) {
      RunStep("Combinations", episode, [&] { SearchCombinations(episode); });
      RunStep("PatientGroup", episode, [&] { patientGroup_.Run(episode); });
    }
  }
  std::string& tkb = episode.Field(kTkb);
  if (!ready || tkb.empty() || !episode.errors.empty()) {
    tkb = kUngroupable;
    episode.success = false;
    return false;
  }
  episode.success = true;
  return true;
}

void EMProcessor::SearchCombinations(Episode& episode) {
  const TextList* investigations = episode.FindArrayField(kInvest);
  const TextList* treatments = episode.FindArrayField(kTreat);
  if (investigations == nullptr || treatments == nullptr) return;
  if (investigations->size() * treatments->size() > kPlainSearchPairs) {
    SearchLongLists(episode, *investigations, *treatments);
    return;
  }
  for (const std::string& investigation : *investigations) {
    for (const std::string& treatment : *treatments) {
      SetKey(investigation, treatment);
      TryKey(episode);
    }
  }
}

// Between two changes of "TKB" the episode stays as it was, so a pair tried again gives the
// answer it gave before and changes nothing. Each pair is therefore tried once per value of
// "TKB", and the row of an investigation code already tried in full is skipped; what is left is
// tried in the plain search's order, so the result is the plain search's. Without this, lists of
// a million repeated codes each would take a million million lookups.
void EMProcessor::SearchLongLists(Episode& episode, const TextList& investigations,
                                  const TextList& treatments) {
  // A full row meets each treatment code first where it first occurs in the list.
  std::vector<size_t> firstOccurrences;
  {
    boost::unordered_set<std::string_view, boost::hash<std::string_view>> seen;
    for (size_t j = 0; j < treatments.size(); ++j) {
      if (seen.insert(treatments[j]).second) firstOccurrences.push_back(j);
    }
  }
  size_t row = 0;
  size_t column = 0;  // the next pair of the plain order
  while (row < investigations.size()) {
    // One stretch of the plain order over which "TKB" does not change.
    boost::unordered_set<std::string, boost::hash<std::string>> triedKeys;
    boost::unordered_set<std::string_view, boost::hash<std::string_view>> triedRows;
    bool changed = false;
    for (; row < investigations.size() && !changed; column = changed ? column : 0) {
      const std::string& investigation = investigations[row];
      const bool fullRow = column == 0;
      if (fullRow && !triedRows.insert(investigation).second) {
        ++row;
        continue;
      }
      const size_t count = fullRow ? firstOccurrences.size() : treatments.size() - column;
      for (size_t k = 0; k < count && !changed; ++k) {
        const size_t j = fullRow ? firstOccurrences[k] : column + k;
        SetKey(investigation, treatments[j]);
        if (!triedKeys.insert(key_).second) continue;
        if (TryKey(episode)) {
          changed = true;
          column = j + 1;
        }
      }
      if (!changed) ++row;
    }
  }
}

void EMProcessor::SetKey(const std::string& investigation, const std::string& treatment) {
  key_.assign("I ").append(investigation).append("+T ").append(treatment);
}

bool EMProcessor::TryKey(Episode& episode) {
  TriggerMatch match;
  if (!combinationTriggers_.Find(episode, key_, &match)) return false;
  const std::string& result = match.entry->result;
  const std::string* tkb = CurrentTkb(episode);
  // std::string compares bytes as unsigned values, a prefix first; a tie keeps the earlier TKB.
  if (tkb != nullptr && !tkb->empty() && result.compare(*tkb) >= 0) return false;
  episode.SetField(kTkb, result);
  return true;
}

}  // namespace tkb
