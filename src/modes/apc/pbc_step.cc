#include "modes/apc/pbc_step.h"

#include <string>

#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {
namespace {

// The PBC of a record whose primary diagnosis gives none.
constexpr const char* kUngroupedPbc = "PBC02U1";

}  // namespace

bool PbcStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store) {
  engine_ = nullptr;
  triggers_ = nullptr;
  const TriggerTable* triggers = store.FindTriggerTable("PBC1", "ICD");
  if (engine == nullptr || triggers == nullptr) return false;
  engine_ = engine;
  triggers_ = triggers;
  return true;
}

bool PbcStep::Run(Episode& record) const {
  const std::string* primary = nullptr;
  if (source_ == Source::kFirstDiagnosis) {
    const TextList& diagnoses = record.ArrayField(ItemId::kDiagnosis);
    if (!diagnoses.empty()) primary = &diagnoses.front();
  } else {
    const std::string& pdiag = record.Field(ItemId::kPDiag);
    if (!pdiag.empty()) primary = &pdiag;
  }
  if (primary == nullptr || engine_ == nullptr || triggers_ == nullptr) {
    record.AddField(ItemId::kPBC, kUngroupedPbc);
    return false;
  }

  // The rules may add control items to the record; map nodes stay put, so `primary` stays valid.
  TriggerMatch match;
  if (engine_->FindTrigger(record, FindGroups(triggers_, *primary), false, &match)) {
    record.AddField(ItemId::kPBC, "PBC" + match.entry->result);
  } else {
    record.AddField(ItemId::kPBC, kUngroupedPbc);
  }
  return true;
}

}  // namespace tkb
