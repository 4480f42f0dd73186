#include "code_sets.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tkbtool {
namespace {

// Chapters of the code universes. Diagnoses and groups leave out "U" (chapter U of the groups
// holds the error groups); procedures leave out "Y" and "Z", which hold the qualifiers.
const char kDiagnosisChapters[] = "ABCDEFGHIJKLMNOPQRSTVWXYZ";
const char kProcedureChapters[] = "ABCDEFGHJKLMNOPQRSTUVWX";
const char kGroupChapters[] = "ABCDEFGHJKLMNPQRSVWY";

constexpr int kDiagnosisCount = 16000;
constexpr int kProcedureCount = 11000;
constexpr int kApproachCount = 150;
constexpr int kSiteCount = 400;
constexpr int kGroupRootCount = 3000;
constexpr int kSpecialtyCount = 120;
constexpr int kCombinationCount = 800;

// Procedures every data set holds whatever its scale, so that each unbundled category and the
// consultation codes have codes to trigger on.
const char* const kRequiredProcedures[] = {
    "X620", "X621", "X622", "X623", "X624", "X625", "X626", "X627", "X628", "X629",
    "X700", "X701", "X702", "X800", "X801", "X802", "U000", "U001", "U002", "X650",
    "X651", "X652", "U500", "U501", "U502", "X400", "X401", "X402",
};
// Specialties the treatment triggers of the data set name.
const char* const kRequiredSpecialties[] = {"100", "300", "315", "192", "422"};

// `count` distinct codes: the required ones and a random choice among the candidates.
std::vector<std::string> Choose(std::vector<std::string> candidates,
                                const std::vector<std::string>& required, int count,
                                Random* random) {
  std::set<std::string> chosen(required.begin(), required.end());
  random->Shuffle(&candidates);
  for (const std::string& code : candidates) {
    if (chosen.size() >= static_cast<size_t>(count)) break;
    chosen.insert(code);
  }
  return std::vector<std::string>(chosen.begin(), chosen.end());
}

std::vector<std::string> LetterAndDigits(const char* letters, int digits) {
  std::vector<std::string> codes;
  int limit = static_cast<int>(std::pow(10, digits));
  for (const char* letter = letters; *letter != '\0'; ++letter) {
    for (int number = 0; number < limit; ++number)
      codes.push_back(*letter + Digits(number, digits));
  }
  return codes;
}

std::vector<std::string> DiagnosisCodes(const SynthOptions& options, Random* random) {
  std::vector<std::string> burns;
  for (int category = 20; category <= 31; ++category) {
    for (int subdivision = 0; subdivision < 10; ++subdivision) {
      burns.push_back("T" + Digits(category, 2) + Digits(subdivision, 1));
    }
  }
  return Choose(LetterAndDigits(kDiagnosisChapters, 3), burns, options.Scaled(kDiagnosisCount, 400),
                random);
}

std::vector<std::string> GroupRoots(const SynthOptions& options, Random* random) {
  std::vector<std::string> candidates;
  for (const char* chapter = kGroupChapters; *chapter != '\0'; ++chapter) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      for (int number = 0; number < 100; ++number) {
        candidates.push_back(std::string(1, *chapter) + letter + Digits(number, 2));
      }
    }
  }
  std::vector<std::string> roots =
      Choose(std::move(candidates), {}, options.Scaled(kGroupRootCount, 60), random);
  // Sorted roots would give neighbouring codes neighbouring groups; real groups are not so tidy.
  random->Shuffle(&roots);
  return roots;
}

// "01", "02", ... for first to last.
std::vector<std::string> Numbered(int first, int last, int length) {
  std::vector<std::string> codes;
  for (int value = first; value <= last; ++value) codes.push_back(Digits(value, length));
  return codes;
}

}  // namespace

int SynthOptions::Scaled(int count, int floor) const {
  int scaled = static_cast<int>(std::lround(count * scale));
  return std::max(scaled, floor);
}

std::string Digits(int value, int length) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < length) text.insert(0, length - text.size(), '0');
  return text;
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& codes,
                                    std::initializer_list<const char*> prefixes) {
  std::vector<std::string> selected;
  for (const std::string& code : codes) {
    for (const char* prefix : prefixes) {
      if (code.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) {
        selected.push_back(code);
        break;
      }
    }
  }
  return selected;
}

CodeSets BuildCodeSets(const SynthOptions& options, Random* random) {
  CodeSets codes;
  codes.diagnoses = DiagnosisCodes(options, random);
  codes.procedures = Choose(
      LetterAndDigits(kProcedureChapters, 3),
      std::vector<std::string>(std::begin(kRequiredProcedures), std::end(kRequiredProcedures)),
      options.Scaled(kProcedureCount, 300), random);
  codes.approaches =
      Choose(LetterAndDigits("Y", 3), {}, options.Scaled(kApproachCount, 12), random);
  codes.sites = Choose(LetterAndDigits("Z", 3), {}, options.Scaled(kSiteCount, 24), random);

  codes.traumaDiagnoses = WithPrefix(codes.diagnoses, {"S"});
  codes.burnsDiagnoses = WithPrefix(codes.diagnoses, {"T2", "T30", "T31"});
  codes.symptomDiagnoses = WithPrefix(codes.diagnoses, {"R"});
  codes.consultationCodes = WithPrefix(codes.procedures, {"X62"});
  codes.chemotherapyCodes = WithPrefix(codes.procedures, {"X70", "X71", "X72", "X73", "X74"});
  codes.drugCodes = WithPrefix(codes.procedures, {"X8"});
  codes.imagingCodes = WithPrefix(codes.procedures, {"U0", "U1", "U2"});
  codes.radiotherapyCodes = WithPrefix(codes.procedures, {"X65", "X67"});
  codes.rehabilitationCodes = WithPrefix(codes.procedures, {"U5"});
  codes.renalCodes = WithPrefix(codes.procedures, {"X40", "X41", "X42"});

  codes.groupRoots = GroupRoots(options, random);

  std::vector<std::string> specialties;
  for (int code = 100; code <= 999; ++code) specialties.push_back(std::to_string(code));
  codes.specialties = Choose(
      std::move(specialties),
      std::vector<std::string>(std::begin(kRequiredSpecialties), std::end(kRequiredSpecialties)),
      kSpecialtyCount, random);

  codes.admissionMethods = {"11", "12", "13", "21", "22", "23", "24", "25", "28", "2A",
                            "2B", "2C", "2D", "31", "32", "81", "82", "83", "84", "89"};
  codes.admissionSources = {"19", "29", "39", "49", "51", "52", "53", "54", "65",
                            "66", "69", "79", "85", "86", "87", "88", "98", "99"};
  codes.dischargeDestinations = {"19", "29", "30", "37", "38", "48", "49", "50", "51", "52", "53",
                                 "54", "65", "66", "69", "79", "84", "85", "87", "88", "98", "99"};
  codes.dischargeMethods = {"1", "2", "3", "4", "5", "8", "9"};
  codes.patientClasses = {"1", "2", "3", "4", "5"};
  codes.sexes = {"0", "1", "2", "9"};
  codes.neonatalLevels = {"0", "1", "2", "3", "8", "9"};
  codes.firstAttendances = {"1", "2", "3", "4", "5"};

  const int pairs = options.Scaled(kCombinationCount, 8);
  for (int i = 0; i < pairs; ++i) {
    const std::string& first = random->Pick(codes.procedures);
    const std::string& second = random->Pick(codes.procedures);
    if (first != second) codes.combinationPairs.emplace_back(first, second);
  }

  codes.accUnitFunctions = Numbered(1, 12, 2);
  codes.accUnitFunctions.push_back("90");
  codes.pccUnitFunctions = Numbered(1, 6, 2);
  codes.pccActivityCodes = Numbered(1, 60, 2);
  codes.pccActivityCodes.push_back("99");
  codes.nccUnitFunctions = {"01", "02", "03", "04", "05", "06", "13"};
  codes.nccActivityCodes = Numbered(1, 19, 2);
  codes.nccActivityCodes.push_back("99");
  codes.investigations = Numbered(1, 24, 2);
  codes.treatments = Numbered(1, 57, 2);
  codes.treatments.push_back("99");
  codes.patientGroups = {"10", "20", "30", "40", "50", "60", "70", "80", "90"};
  codes.renalModalities = Numbered(1, 12, 2);
  codes.renalSites = Numbered(1, 30, 2);
  codes.renalAccess = {"AVF", "AVG", "TLC", "NTL", "PDC", "UNK"};
  codes.bloodVirusResults = {"POS", "NEG", "UNK"};
  return codes;
}

}  // namespace tkbtool
