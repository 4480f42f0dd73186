#include "modes/apc/trauma_step.h"

#include "modes/apc/procedure_step.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {

bool TraumaStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return BindInFull(*this, [&] {
    if (!diagnosisTriggers_.Bind(engine, store, "Core4", "ICD") ||
        !procedureTriggers_.Bind(engine, store, "Core4", "OPCS")) {
      return false;
    }
    hierarchy_ = store.FindList("MTPH");
    return hierarchy_ != nullptr;
  });
}

void TraumaStep::Unbind() {
  hierarchy_ = nullptr;
  diagnosisTriggers_.Unbind();
  procedureTriggers_.Unbind();
}

bool TraumaStep::Run(Episode& record) const {
  if (!diagnosisTriggers_.bound()) return false;
  const TextList& diagnoses = record.ArrayField(ItemId::kDiagnosis);
  if (diagnoses.empty()) return false;

  record.SetField(ItemId::kGateTriggerPos, "0");
  record.SetField(ItemId::kGateTriggerField, NameOf(ItemId::kDiagnosis));
  TriggerMatch match;
  if (!diagnosisTriggers_.Find(record, diagnoses.front(), &match)) return true;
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
  if (procedureTriggers_.Find(record, *dominant, &match)) {
    record.SetField(ItemId::kTraumaTKB, match.entry->result);
  }
  return true;
}

}  // namespace tkb
