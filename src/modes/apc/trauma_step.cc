#include "modes/apc/trauma_step.h"

#include "modes/apc/procedure_step.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {

bool TraumaStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store) {
  engine_ = engine;
  procedureTriggers_ = nullptr;
  hierarchy_ = nullptr;
  diagnosisTriggers_ = store.FindTriggerTable("Core4", "ICD");
  if (diagnosisTriggers_ == nullptr) return false;
  procedureTriggers_ = store.FindTriggerTable("Core4", "OPCS");
  if (procedureTriggers_ == nullptr) return false;
  hierarchy_ = store.FindList("MTPH");
  return Ready();
}

bool TraumaStep::Ready() const {
  return engine_ != nullptr && diagnosisTriggers_ != nullptr && procedureTriggers_ != nullptr &&
         hierarchy_ != nullptr;
}

bool TraumaStep::Run(Episode& record) const {
  if (!Ready()) return false;
  const TextList& diagnoses = record.ArrayField(ItemId::kDiagnosis);
  if (diagnoses.empty()) return false;

  const TriggerGroupList* groups = FindGroups(diagnosisTriggers_, diagnoses.front());
  record.SetField(ItemId::kGateTriggerPos, "0");
  record.SetField(ItemId::kGateTriggerField, NameOf(ItemId::kDiagnosis));
  TriggerMatch match;
  if (groups == nullptr || !engine_->FindTrigger(record, groups, false, &match)) return true;
  record.SetField(ItemId::kTraumaTKB, match.entry->result);

  // The dominant trauma procedure may refine the diagnosis outcome; the gate items move to it so
  // that the procedure rules read the codes that follow it.
  const TextList& procedures = record.ArrayField(ItemId::kProcedure);
  int32_t position = 0;
  const std::string* dominant = FindDominantCode(procedures, *hierarchy_, &position);
  if (dominant == nullptr) return true;
  record.SetField(ItemId::kDomTraumaProcedure, *dominant);
  record.SetField(ItemId::kGateTriggerPos, ToText(position));
  record.SetField(ItemId::kGateTriggerField, NameOf(ItemId::kProcedure));
  groups = FindGroups(procedureTriggers_, *dominant);
  if (groups != nullptr && engine_->FindTrigger(record, groups, false, &match)) {
    record.SetField(ItemId::kTraumaTKB, match.entry->result);
  }
  return true;
}

}  // namespace tkb
