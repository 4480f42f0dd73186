#include <cstdio>

#include "mode_requests.h"
#include "request_writer.h"

namespace tkbtool {
namespace {

constexpr int kDatedDays = 730;  // the two years the dated modes draw their dates from

// `count` distinct-ish picks of `codes` (repeats are possible, as in real extracts).
std::vector<std::string> Some(const std::vector<std::string>& codes, int count, Random& random) {
  std::vector<std::string> picked;
  for (int i = 0; i < count; ++i) picked.push_back(random.Pick(codes));
  return picked;
}

// Days of critical care: absent when the unit gave none.
void DayItem(RequestWriter& request, const char* name, int period, Random& random) {
  if (!random.Percent(60)) return;
  const int days = random.Percent(3) ? period + random.Between(1, 3) : random.Between(0, period);
  request.Item(name, std::to_string(days));
}

std::string Weight(Random& random) {
  char text[16];
  const int grams = random.Percent(30) ? random.Between(450, 2000) : random.Between(2001, 4800);
  std::snprintf(text, sizeof text, "%d.%03d", grams / 1000, grams % 1000);
  return text;
}

}  // namespace

std::string AdultCriticalCareRequest(const std::string& spellId, const CodeSets& codes,
                                     Random& random) {
  RequestWriter request("ACC", spellId);
  request.StartEpisode("01");
  const std::string& unit =
      random.Percent(98) ? codes.accUnitFunctions[random.Below(codes.accUnitFunctions.size() - 1)]
                         : codes.accUnitFunctions.back();
  request.Item("ACC_CCUF", unit);
  const int start = static_cast<int>(random.Below(kDatedDays));
  const int period = random.Percent(70) ? random.Between(0, 5) : random.Between(6, 40);
  for (const char* item : {"BCSD", "ACSD", "BRSD", "ARSD", "RSD", "NSD", "DSD", "LSD"}) {
    DayItem(request, item, period + 1, random);
  }
  // Level 2 and 3 days add up to the period, as a unit records them.
  const int level3 = random.Between(0, period + 1);
  request.Item("CCL2D", std::to_string(period + 1 - level3));
  request.Item("CCL3D", std::to_string(level3));
  request.Item("CC_Start_Date", DateText(start));
  if (random.Percent(99)) request.Item("CC_Discharge_Date", DateText(start + period));
  request.EndEpisode();
  return request.Finish();
}

std::string PaediatricCriticalCareRequest(const std::string& spellId, const CodeSets& codes,
                                          Random& random) {
  RequestWriter request("PCC", spellId);
  const int days = 1 + static_cast<int>(random.Weighted({30, 25, 15, 10, 8, 5, 4, 3}));
  const int start = static_cast<int>(random.Below(kDatedDays));
  const std::string discharge = DateText(start + days - 1);
  const std::string method = random.Percent(4) ? "4" : "1";
  const std::string& unit = random.Pick(codes.pccUnitFunctions);
  const std::vector<std::string> diagnoses = Some(codes.diagnoses, random.Between(0, 3), random);
  for (int day = 0; day < days; ++day) {
    request.StartEpisode(Digits(day + 1, 2));
    request.Item("PROCODET", "RXA");
    request.Item("CCDate", DateText(start + day));
    request.Item("DISDATE", discharge);
    request.Item("DISMETH", method);
    request.Item("PCC_CCUF", unit);
    // The long-stay codes are the commonest activity.
    std::vector<std::string> activity;
    for (int n = random.Between(1, 4); n > 0; --n) {
      activity.push_back(random.Percent(25) ? (random.Percent(50) ? "52" : "53")
                                            : random.Pick(codes.pccActivityCodes));
    }
    request.Items("CCAC", activity);
    if (random.Percent(30))
      request.Items("Procedure", Some(codes.procedures, random.Between(1, 2), random));
    if (!diagnoses.empty()) request.Items("Diagnosis", diagnoses);
    request.EndEpisode();
  }
  return request.Finish();
}

std::string NeonatalCriticalCareRequest(const std::string& spellId, const CodeSets& codes,
                                        Random& random) {
  RequestWriter request("NCC", spellId);
  const int days =
      1 + static_cast<int>(random.Weighted({20, 15, 12, 10, 8, 8, 6, 5, 4, 4, 3, 3, 2}));
  const int start = static_cast<int>(random.Below(kDatedDays));
  const int ageAtStart = random.Percent(70) ? 0 : random.Between(1, 60);
  const std::string discharge = DateText(start + days - 1);
  const std::string method = random.Percent(3) ? "4" : "1";
  const std::string& unit = random.Pick(codes.nccUnitFunctions);
  const std::string gestation = std::to_string(random.Between(23, 42));
  const std::string weight = Weight(random);
  for (int day = 0; day < days; ++day) {
    request.StartEpisode(Digits(day + 1, 2));
    request.Item("PROCODET", "RXA");
    request.Item("CCDate", DateText(start + day));
    request.Item("DISDATE", discharge);
    request.Item("NCC_CCUF", unit);
    request.Item("Age_days", std::to_string(ageAtStart + day));
    request.Item("DISMETH", method);
    request.Item("GestLen", gestation);
    request.Item("PerWt", weight);
    // "99", "09" and "01" are the codes the mode derives; a unit records the others.
    std::vector<std::string> activity;
    for (int n = static_cast<int>(random.Weighted({20, 50, 20, 10})); n > 0; --n) {
      activity.push_back(Digits(random.Between(2, 18), 2));
    }
    if (!activity.empty()) request.Items("CCAC", activity);
    request.EndEpisode();
  }
  return request.Finish();
}

std::string ConsultationRequest(const std::string& spellId, const CodeSets& codes, Random& random) {
  RequestWriter request("NAC", spellId);
  request.StartEpisode("01");
  request.Item("Age", std::to_string(PatientAge(random)));
  request.Item("SEX", random.Percent(50) ? "2" : "1");
  const std::string& specialty = random.Pick(codes.specialties);
  request.Item("MAINSPEF", specialty);
  request.Item("TRETSPEF", random.Percent(85) ? specialty : random.Pick(codes.specialties));
  request.Item("FIRSTATT", random.Percent(55) ? "2" : random.Pick(codes.firstAttendances));
  if (random.Percent(40)) {
    std::vector<std::string> procedures;
    for (int n = random.Between(1, 3); n > 0; --n) {
      const std::string& code =
          random.Percent(50) ? random.Pick(codes.consultationCodes) : random.Pick(codes.procedures);
      procedures.push_back(AsRecorded(code, random));
    }
    request.Items("Procedure", procedures);
  }
  request.EndEpisode();
  return request.Finish();
}

std::string EmergencyRequest(const std::string& spellId, const CodeSets& codes, Random& random) {
  RequestWriter request("EM", spellId);
  request.StartEpisode("01");
  request.Item("Age", std::to_string(PatientAge(random)));
  if (random.Percent(70)) request.Item("AEPatGroup", random.Pick(codes.patientGroups));
  const int investigations = static_cast<int>(random.Weighted({25, 35, 25, 10, 5}));
  int treatments = static_cast<int>(random.Weighted({20, 45, 25, 10}));
  // An attendance with neither is a recording fault, and a rare one.
  if (investigations == 0 && treatments == 0 && random.Percent(80)) treatments = 1;
  if (investigations > 0) {
    request.Items("Invest", Some(codes.investigations, investigations, random));
  }
  if (treatments > 0) request.Items("Treat", Some(codes.treatments, treatments, random));
  request.EndEpisode();
  return request.Finish();
}

std::string RenalRequest(const std::string& spellId, const CodeSets& codes, Random& random) {
  RequestWriter request("NRD", spellId);
  request.StartEpisode("01");
  request.Item("RenalMod", random.Pick(codes.renalModalities));
  request.Item("RenalSite", random.Pick(codes.renalSites));
  if (random.Percent(80)) request.Item("RenalAccess", random.Pick(codes.renalAccess));
  for (const char* item : {"HBV", "HCV", "HIV"}) {
    if (!random.Percent(70)) continue;
    const std::string result = random.Percent(3) ? "POS" : random.Percent(90) ? "NEG" : "UNK";
    request.Item(item, random.Percent(5) ? "neg" : result);
  }
  request.Item("Age",
               std::to_string(random.Percent(5) ? random.Between(1, 17) : random.Between(18, 95)));
  request.EndEpisode();
  return request.Finish();
}

}  // namespace tkbtool
