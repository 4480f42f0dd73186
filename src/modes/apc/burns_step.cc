#include "modes/apc/burns_step.h"

#include "records/grouping_error.h"
#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {

bool BurnsStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store) {
  engine_ = engine;
  refinements_ = nullptr;
  fixedTrigger_ = FindGroups(store.FindTriggerTable("Core7", "Default"), "0");
  if (fixedTrigger_ == nullptr) return false;
  refinements_ = store.FindTriggerTable("Core3", "TKB6");
  return Ready();
}

bool BurnsStep::Ready() const {
  return engine_ != nullptr && fixedTrigger_ != nullptr && refinements_ != nullptr;
}

bool BurnsStep::Run(Episode& record) const {
  if (!Ready()) return true;
  TriggerMatch match;
  if (!engine_->FindTrigger(record, fixedTrigger_, false, &match)) return true;

  const TriggerEntry& entry = *match.entry;
  record.SetField(ItemId::kBurnTKB, entry.result);
  if (!entry.result.empty() && entry.result[0] == 'U') {
    if (entry.detail == "UZ15") {
      record.AddError(
          GroupingError(ItemId::kDiagnosis, "", kBurnsUnspecifiedSite, ErrorSection::kEpisode));
    }
    return true;
  }

  // A groupable outcome names, by its detail, the trigger that refines it.
  const TriggerGroupList* refinement = FindGroups(refinements_, entry.detail);
  TriggerMatch refined;
  if (refinement != nullptr && engine_->FindTrigger(record, refinement, false, &refined)) {
    record.SetField(ItemId::kBurnTKB, refined.entry->result);
  }
  return true;
}

}  // namespace tkb
