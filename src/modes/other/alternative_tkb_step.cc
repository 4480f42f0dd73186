#include "modes/other/alternative_tkb_step.h"

#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {

bool AlternativeTkbStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store) {
  engine_ = nullptr;
  triggers_ = nullptr;
  if (engine == nullptr) return false;
  const TriggerTable* triggers = store.FindTriggerTable("Core6", ItemId::kMAINSPEF);
  if (triggers == nullptr) return false;
  engine_ = engine;
  triggers_ = triggers;
  return true;
}

bool AlternativeTkbStep::Run(Episode& record) const {
  if (engine_ == nullptr || triggers_ == nullptr) return false;
  TextList& procedures = record.ArrayField(ItemId::kProcedure);
  procedures = record.ArrayField(ItemId::kProcedureOld);
  if (record.errors.empty()) {
    TriggerMatch match;
    if (engine_->FindTrigger(record, FindGroups(triggers_, record.Field(ItemId::kMAINSPEF)), false,
                             &match) &&
        match.entry->result != "UZ01Z") {
      record.SetField(ItemId::kALT_TKB, match.entry->result);
      return true;
    }
  }
  record.SetField(ItemId::kALT_TKB, "");
  return false;
}

}  // namespace tkb
