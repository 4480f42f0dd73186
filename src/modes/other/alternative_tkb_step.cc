#include "modes/other/alternative_tkb_step.h"

namespace tkb {

bool AlternativeTkbStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return triggers_.Bind(engine, store, "Core6", ItemId::kMAINSPEF);
}

bool AlternativeTkbStep::Run(Episode& record) const {
  if (!triggers_.bound()) return false;
  TextList& procedures = record.ArrayField(ItemId::kProcedure);
  procedures = record.ArrayField(ItemId::kProcedureOld);
  if (record.errors.empty()) {
    TriggerMatch match;
    if (triggers_.Find(record, record.Field(ItemId::kMAINSPEF), &match) &&
        match.entry->result != "UZ01Z") {
      record.SetField(ItemId::kALT_TKB, match.entry->result);
      return true;
    }
  }
  record.SetField(ItemId::kALT_TKB, "");
  return false;
}

}  // namespace tkb
