#include "modes/apc/bp_step.h"

#include <string>
#include <utility>

#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {

bool BpStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store) {
  engine_ = nullptr;
  triggers_ = nullptr;
  const TriggerTable* triggers = store.FindTriggerTable("ABP1", "TKB7");
  if (engine == nullptr || triggers == nullptr) return false;
  engine_ = engine;
  triggers_ = triggers;
  return true;
}

bool BpStep::Run(Episode& record) const {
  if (engine_ == nullptr || triggers_ == nullptr) return false;
  const std::string& tkb = record.Field(ItemId::kTKB);
  if (tkb.empty()) return true;
  record.SetField(ItemId::kGateTriggerField, "TKB7");
  record.SetField(ItemId::kGateTriggerPos, "0");
  TriggerMatch match;
  if (engine_->FindTrigger(record, FindGroups(triggers_, tkb), false, &match)) {
    record.ArrayField(ItemId::kBP).push_back(match.entry->result);
  }
  return true;
}

bool BpStep::RunOnReceivedProcedures(Episode& record) const {
  TextList& procedures = record.ArrayField(ItemId::kProcedure);
  TextList current = std::move(procedures);
  procedures = record.ArrayField(ItemId::kProcedureOld);
  bool result = Run(record);
  procedures = std::move(current);
  return result;
}

}  // namespace tkb
