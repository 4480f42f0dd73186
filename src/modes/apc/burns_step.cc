#include "modes/apc/burns_step.h"

#include "records/grouping_error.h"

namespace tkb {

bool BurnsStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return BindInFull(*this, [&] {
    return fixedTrigger_.BindValue(engine, store, "Core7", "Default", "0") &&
           refinements_.Bind(engine, store, "Core3", "TKB6");
  });
}

void BurnsStep::Unbind() {
  fixedTrigger_.Unbind();
  refinements_.Unbind();
}

bool BurnsStep::Run(Episode& record) const {
  if (!refinements_.bound()) return true;
  TriggerMatch match;
  if (!fixedTrigger_.Find(record, &match)) return true;

  const TriggerEntry& entry = *match.entry;
  record.SetField(ItemId::kBurnTKB, entry.result);
  if (IsChapterU(entry.result)) {
    if (entry.detail == "UZ15") {
      record.AddError(
          GroupingError(ItemId::kDiagnosis, "", kBurnsUnspecifiedSite, ErrorSection::kEpisode));
    }
    return true;
  }

  // A groupable outcome names, by its detail, the trigger that refines it.
  TriggerMatch refined;
  if (refinements_.Find(record, entry.detail, &refined)) {
    record.SetField(ItemId::kBurnTKB, refined.entry->result);
  }
  return true;
}

}  // namespace tkb
