#include "modes/apc/diagnosis_step.h"

#include <string>

#include "records/grouping_error.h"

namespace tkb {
namespace {

// The error a chapter "U" outcome records for its detail; kNoMessage for any other detail.
ErrorMessage MessageForDetail(const std::string& detail) {
  if (detail == "UZ01") return kInvalidPrimaryDiagnosis;
  if (detail == "UZ02") return kPoorlyCodedPrimaryDiagnosis;
  if (detail == "UZ03") return kDiagnosisConflictsWithAge;
  if (detail == "UZ04") return kDiagnosisConflictsWithSite;
  if (detail == "UZ15") return kBurnsUnspecifiedSite;
  return kNoMessage;
}

}  // namespace

bool DiagnosisStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return triggers_.Bind(engine, store, "Core1", "ICD");
}

bool DiagnosisStep::Run(Episode& record) const {
  if (!triggers_.bound()) return false;
  const TextList& diagnoses = record.ArrayField(ItemId::kDiagnosis);
  if (diagnoses.empty()) return false;
  const std::string& primary = diagnoses.front();

  record.SetField(ItemId::kGateTriggerPos, "0");
  record.SetField(ItemId::kGateTriggerField, NameOf(ItemId::kDiagnosis));
  TriggerMatch match;
  if (!triggers_.Find(record, primary, &match)) return true;

  const TriggerEntry& entry = *match.entry;
  record.AddField(ItemId::kDiagTKB, entry.result);
  if (IsChapterU(entry.result)) {
    record.SetField(ItemId::kTKB_ERROR, entry.detail);
    ErrorMessage message = MessageForDetail(entry.detail);
    if (message != kNoMessage) {
      record.AddError(
          GroupingError(ItemId::kDiagnosis, primary, 0, message, ErrorSection::kEpisode));
    }
  }
  return true;
}

}  // namespace tkb
