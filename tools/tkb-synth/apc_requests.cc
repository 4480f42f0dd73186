#include <algorithm>

#include "mode_requests.h"
#include "request_writer.h"

namespace tkbtool {
namespace {

constexpr int kMaxDiagnoses = 12;
constexpr int kMaxProcedures = 8;

// What the episodes of one spell share: the patient and the admission.
struct Admission {
  int age;
  std::string sex;
  std::string patientClass;
  std::string method;
  std::string source;
  std::string neonatalLevel;  // empty: not recorded
};

Admission Admit(const CodeSets& codes, Random& random) {
  Admission admission;
  admission.age = PatientAge(random);
  admission.sex = random.Percent(98) ? (random.Percent(50) ? "2" : "1") : random.Pick(codes.sexes);
  admission.patientClass = random.Percent(60)   ? "1"
                           : random.Percent(80) ? "2"
                                                : random.Pick(codes.patientClasses);
  const bool elective = admission.patientClass != "1" || random.Percent(40);
  if (elective) {
    static const std::vector<std::string> kElective = {"11", "12", "13"};
    admission.method = random.Pick(kElective);
  } else {
    do {
      admission.method = random.Pick(codes.admissionMethods);
    } while (admission.method[0] == '1');
  }
  admission.source = random.Percent(85) ? "19" : random.Pick(codes.admissionSources);
  if (random.Percent(60))
    admission.neonatalLevel = admission.age == 0 ? random.Pick(codes.neonatalLevels) : "8";
  return admission;
}

int Stay(const Admission& admission, Random& random) {
  if (admission.patientClass == "2" || admission.patientClass == "3") return 0;
  switch (random.Weighted({25, 35, 25, 12, 3})) {
    case 0:
      return 0;
    case 1:
      return random.Between(1, 3);
    case 2:
      return random.Between(4, 10);
    case 3:
      return random.Between(11, 40);
    default:
      return random.Between(41, 400);
  }
}

std::vector<std::string> Diagnoses(const CodeSets& codes, Random& random) {
  int count;
  switch (random.Weighted({15, 40, 30, 15})) {
    case 0:
      count = 1;
      break;
    case 1:
      count = random.Between(2, 4);
      break;
    case 2:
      count = random.Between(5, 8);
      break;
    default:
      count = random.Between(9, kMaxDiagnoses);
  }
  std::vector<std::string> diagnoses;
  const bool injured = random.Percent(2);
  const std::string primary = injured && !codes.traumaDiagnoses.empty()
                                  ? random.Pick(codes.traumaDiagnoses)
                                  : random.Pick(codes.diagnoses);
  diagnoses.push_back(primary);
  // The primary's category again, unspecified, where the classification has that code: the
  // complication list leaves it out.
  const std::string unspecified = primary.substr(0, 3) + "9";
  const bool hasUnspecified =
      std::binary_search(codes.diagnoses.begin(), codes.diagnoses.end(), unspecified);
  for (int i = 1; i < count; ++i) {
    if (injured && random.Percent(30)) {
      diagnoses.push_back(random.Pick(codes.traumaDiagnoses));
    } else if (hasUnspecified && random.Percent(5)) {
      diagnoses.push_back(unspecified);
    } else {
      diagnoses.push_back(random.Pick(codes.diagnoses));
    }
  }
  for (std::string& code : diagnoses) code = AsRecorded(code, random);
  return diagnoses;
}

// A main procedure, sometimes followed by its approach and its site.
void AddProcedure(const std::string& code, const CodeSets& codes, Random& random,
                  std::vector<std::string>* procedures) {
  procedures->push_back(AsRecorded(code, random));
  if (random.Percent(20)) procedures->push_back(random.Pick(codes.approaches));
  if (random.Percent(25)) procedures->push_back(random.Pick(codes.sites));
}

std::vector<std::string> Procedures(const Admission& admission, const CodeSets& codes,
                                    Random& random) {
  std::vector<std::string> procedures;
  const int percentWith = admission.patientClass == "1" ? 45 : 85;
  if (!random.Percent(percentWith)) return procedures;
  const int count =
      std::min(kMaxProcedures, 1 + static_cast<int>(random.Weighted({45, 25, 12, 8, 4, 3, 2, 1})));
  for (int i = 0; i < count; ++i) {
    if (i + 1 < count && random.Percent(4) && !codes.combinationPairs.empty()) {
      const auto& pair = random.Pick(codes.combinationPairs);
      AddProcedure(pair.first, codes, random, &procedures);
      procedures.push_back(pair.second);
      ++i;
      continue;
    }
    // Drugs, chemotherapy and imaging are recorded beside the main procedure.
    const std::vector<std::string>* family = nullptr;
    switch (random.Weighted({88, 4, 3, 4, 1})) {
      case 1:
        family = &codes.drugCodes;
        break;
      case 2:
        family = &codes.chemotherapyCodes;
        break;
      case 3:
        family = &codes.imagingCodes;
        break;
      case 4:
        family = &codes.rehabilitationCodes;
        break;
    }
    const std::string& code = family != nullptr && !family->empty() ? random.Pick(*family)
                                                                    : random.Pick(codes.procedures);
    AddProcedure(code, codes, random, &procedures);
  }
  return procedures;
}

// A day count of at most `stay`, or absent (empty).
std::string DayCount(int percent, int stay, Random& random) {
  if (stay == 0 || !random.Percent(percent)) return std::string();
  return std::to_string(random.Between(1, stay));
}

}  // namespace

std::string AdmittedCareRequest(const std::string& spellId, const CodeSets& codes, Random& random) {
  const Admission admission = Admit(codes, random);
  const int episodes = 1 + static_cast<int>(random.Weighted({75, 18, 7}));
  RequestWriter request("APC", spellId);
  for (int number = 1; number <= episodes; ++number) {
    const bool last = number == episodes;
    const int stay = Stay(admission, random);
    request.StartEpisode(Digits(number, 2));
    request.Item("PROCODET", "RX" + std::string(1, static_cast<char>('A' + random.Below(8))));
    request.Item("Age", std::to_string(admission.age));
    request.Item("SEX", admission.sex);
    request.Item("CLASSPAT", admission.patientClass);
    request.Item("ADMISORC", admission.source);
    request.Item("ADMIMETH", admission.method);
    request.Item("DISDEST",
                 last && !random.Percent(85) ? random.Pick(codes.dischargeDestinations) : "19");
    request.Item("DISMETH", last && random.Percent(3) ? "4" : "1");
    request.Item("EpiDur", std::to_string(stay));
    const std::string& specialty = random.Pick(codes.specialties);
    request.Item("MAINSPEF", specialty);
    request.Item("TRETSPEF", random.Percent(80) ? specialty : random.Pick(codes.specialties));
    if (!admission.neonatalLevel.empty()) request.Item("NEOCARE", admission.neonatalLevel);
    request.Items("Diagnosis", Diagnoses(codes, random));
    std::vector<std::string> procedures = Procedures(admission, codes, random);
    if (!procedures.empty()) request.Items("Procedure", procedures);
    const std::string criticalCare = DayCount(4, stay, random);
    if (!criticalCare.empty()) request.Item("CRITICALCAREDAYS", criticalCare);
    const std::string rehabilitation = DayCount(3, stay, random);
    if (!rehabilitation.empty()) request.Item("REHABILITATIONDAYS", rehabilitation);
    const std::string palliative = DayCount(2, stay, random);
    if (!palliative.empty()) request.Item("SPCDAYS", palliative);
    request.EndEpisode();
  }
  return request.Finish();
}

}  // namespace tkbtool
