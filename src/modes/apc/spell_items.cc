#include "modes/apc/spell_items.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "modes/apc/bp_step.h"
#include "records/convert.h"

namespace tkb {
namespace {

constexpr const char* kUngroupable = "UZ01Z";
// Patients below this age are children.
constexpr int32_t kAdultAge = 19;

bool StartsWith(std::string_view text, char c) { return !text.empty() && text.front() == c; }

// "Child", "Adult", or "" when `age` does not read as a number.
const char* AgeType(const std::string& age) {
  try {
    return ParseInt(age) < kAdultAge ? "Child" : "Adult";
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return "";
}

// The admission type of an elective admission by its patient classification, or null.
const char* ElectiveAdmissionType(std::string_view classpat) {
  if (classpat == "1") return "ELE";
  if (classpat == "2") return "DAY";
  if (classpat == "3" || classpat == "4") return "REG";
  return nullptr;
}

}  // namespace

std::string ReportingLength(int64_t length, std::string_view classpat) {
  return length == 0 && classpat == "1" ? std::string("1") : ToText(length);
}

void SetOneEpisodeSpellItems(Episode& episode, const BpStep& bpStep) {
  episode.AddField(ItemId::kEpiCount, "1");
  std::string& criticalCareDays = episode.Field(ItemId::kCRITICALCAREDAYS);
  if (criticalCareDays.empty()) criticalCareDays = "0";
  if (const TextList* diagnoses = episode.FindArrayField(ItemId::kDiagnosis)) {
    if (!diagnoses->empty()) episode.AddField(ItemId::kPDiag, (*diagnoses)[0]);
    if (diagnoses->size() >= 2) episode.AddField(ItemId::kSDiag, (*diagnoses)[1]);
  }
  DeriveSscAndBp(episode, bpStep);
  episode.SetField(ItemId::kPSSCLASSPAT, episode.Field(ItemId::kCLASSPAT));
  episode.SetField(ItemId::kPSSAge, episode.Field(ItemId::kAge));
  episode.SetField(ItemId::kSpellReportingEpiDur, episode.Field(ItemId::kReportingEpiDur));
  episode.SetField(ItemId::kSpellEpiDurValue, episode.Field(ItemId::kEpiDurValue));
}

void DeriveSscAndBp(Episode& record, const BpStep& bpStep) {
  if (record.Field(ItemId::kTKB) == kUngroupable) return;
  TextList& spellSsc = record.ArrayField(ItemId::kSpellSSC);
  spellSsc = record.ArrayField(ItemId::kSSC);
  bpStep.RunOnReceivedProcedures(record);
}

void SetAgeAndAdmissionTypes(Episode& record) {
  if (const std::string* age = record.FindField(ItemId::kPSSAge); age != nullptr && !age->empty()) {
    record.SetField(ItemId::kAgeType, AgeType(*age));
  }
  const std::string_view classpat = record.FieldOrEmpty(ItemId::kPSSCLASSPAT);
  const std::string_view method = record.FieldOrEmpty(ItemId::kADMIMETH);
  if (classpat.empty() || method.empty()) return;
  if (!StartsWith(method, '1')) {
    record.SetField(ItemId::kAdmiType, "NON");
  } else if (const char* type = ElectiveAdmissionType(classpat)) {
    record.SetField(ItemId::kAdmiType, type);
  }
  record.SetField(ItemId::kAdmiTypeNE, classpat == "1" && StartsWith(method, '2') ? "EMR" : "");
}

}  // namespace tkb
