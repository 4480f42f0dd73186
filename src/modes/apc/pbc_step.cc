#include "modes/apc/pbc_step.h"

#include <string>

namespace tkb {
namespace {

// The PBC of a record whose primary diagnosis gives none.
constexpr const char* kUngroupedPbc = "PBC02U1";

}  // namespace

bool PbcStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return triggers_.Bind(engine, store, "PBC1", "ICD");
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
  if (primary == nullptr || !triggers_.bound()) {
    record.AddField(ItemId::kPBC, kUngroupedPbc);
    return false;
  }

  // The rules may add control items to the record; map nodes stay put, so `primary` stays valid.
  TriggerMatch match;
  if (triggers_.Find(record, *primary, &match)) {
    record.AddField(ItemId::kPBC, "PBC" + match.entry->result);
  } else {
    record.AddField(ItemId::kPBC, kUngroupedPbc);
  }
  return true;
}

}  // namespace tkb
