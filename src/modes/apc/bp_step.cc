#include "modes/apc/bp_step.h"

#include <string>
#include <utility>

namespace tkb {

bool BpStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return triggers_.Bind(engine, store, "ABP1", "TKB7");
}

bool BpStep::Run(Episode& record) const {
  if (!triggers_.bound()) return false;
  const std::string& tkb = record.Field(ItemId::kTKB);
  if (tkb.empty()) return true;
  record.SetField(ItemId::kGateTriggerField, "TKB7");
  record.SetField(ItemId::kGateTriggerPos, "0");
  TriggerMatch match;
  if (triggers_.Find(record, tkb, &match)) {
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
