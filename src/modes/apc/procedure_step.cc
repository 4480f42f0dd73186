#include "modes/apc/procedure_step.h"

#include "records/convert.h"
#include "records/grouping_error.h"
#include "refdata/reference_data_store.h"

namespace tkb {

const std::string* FindDominantCode(const TextList& codes, const ValueList& ranks,
                                    int32_t* position) {
  const std::string* dominant = nullptr;
  int32_t bestRank = -1;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].empty()) continue;
    const int32_t* rank = FindValue(&ranks, codes[i]);
    if (rank != nullptr && *rank > bestRank) {
      dominant = &codes[i];
      bestRank = *rank;
      *position = static_cast<int32_t>(i);
    }
  }
  return dominant;
}

bool ProcedureStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return BindInFull(*this, [&] {
    if (!triggers_.Bind(engine, store, "Core1", "OPCS")) return false;
    hierarchy_ = store.FindList("ProcHier");
    return hierarchy_ != nullptr;
  });
}

void ProcedureStep::Unbind() {
  hierarchy_ = nullptr;
  triggers_.Unbind();
}

bool ProcedureStep::Run(Episode& record) const {
  if (!triggers_.bound()) return false;
  const TextList& procedures = record.ArrayField(ItemId::kProcedure);
  int32_t position = 0;
  const std::string* dominant = FindDominantCode(procedures, *hierarchy_, &position);
  if (dominant == nullptr) return false;

  record.SetField(ItemId::kDGVP, *dominant);
  record.SetField(ItemId::kGateTriggerPos, ToText(position));
  record.SetField(ItemId::kGateTriggerField, NameOf(ItemId::kProcedure));
  TriggerMatch match;
  if (!triggers_.Find(record, *dominant, &match, /*dgvpMode=*/true)) return false;

  const TriggerEntry& entry = *match.entry;
  record.SetField(ItemId::kProcTKB, entry.result);
  // Only these two details are errors, and both are "UZ" details, so the outcome's chapter need
  // not be looked at.
  ErrorMessage message = kNoMessage;
  if (entry.detail == "UZ05") message = kInvalidProcedure;
  if (entry.detail == "UZ06") message = kPoorlyCodedProcedure;
  if (message != kNoMessage) {
    record.AddError(
        GroupingError(ItemId::kProcedure, *dominant, position, message, ErrorSection::kEpisode));
  }
  return true;
}

}  // namespace tkb
