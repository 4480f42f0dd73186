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
  episode.AddField("EpiCount", "1");
  std::string& criticalCareDays = episode.Field("CRITICALCAREDAYS");
  if (criticalCareDays.empty()) criticalCareDays = "0";
  if (const TextList* diagnoses = episode.FindArrayField("Diagnosis")) {
    if (!diagnoses->empty()) episode.AddField("PDiag", (*diagnoses)[0]);
    if (diagnoses->size() >= 2) episode.AddField("SDiag", (*diagnoses)[1]);
  }
  DeriveSscAndBp(episode, bpStep);
  episode.SetField("PSSCLASSPAT", episode.Field("CLASSPAT"));
  episode.SetField("PSSAge", episode.Field("Age"));
  episode.SetField("SpellReportingEpiDur", episode.Field("ReportingEpiDur"));
  episode.SetField("SpellEpiDurValue", episode.Field("EpiDurValue"));
}

void DeriveSscAndBp(Episode& record, const BpStep& bpStep) {
  if (record.Field("TKB") == kUngroupable) return;
  TextList& spellSsc = record.ArrayField("SpellSSC");
  spellSsc = record.ArrayField("SSC");
  bpStep.RunOnReceivedProcedures(record);
}

void SetAgeAndAdmissionTypes(Episode& record) {
  if (const std::string* age = record.FindField("PSSAge"); age != nullptr && !age->empty()) {
    record.SetField("AgeType", AgeType(*age));
  }
  const std::string_view classpat = record.FieldOrEmpty("PSSCLASSPAT");
  const std::string_view method = record.FieldOrEmpty("ADMIMETH");
  if (classpat.empty() || method.empty()) return;
  if (!StartsWith(method, '1')) {
    record.SetField("AdmiType", "NON");
  } else if (const char* type = ElectiveAdmissionType(classpat)) {
    record.SetField("AdmiType", type);
  }
  record.SetField("AdmiTypeNE", classpat == "1" && StartsWith(method, '2') ? "EMR" : "");
}

}  // namespace tkb
