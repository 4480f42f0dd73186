// CodeSets is the code universe of one generated data set: the diagnosis and procedure codes,
// the approach and site codes that qualify procedures, the administrative code values, and the
// group codes the triggers lead to. Both the reference tables and the requests are drawn from
// it, so requests carry codes the tables know (and, at a small rate, codes they do not).
//
// Codes look like those of the real classifications (a letter and three digits, five-character
// groups) but are drawn at random; nothing in them is clinical.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_CODE_SETS_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_CODE_SETS_H_

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "random.h"

namespace tkbtool {

// How large a data set to generate. Scale 1 is the realistic size the benchmarks use; tests use
// a small fraction of it. Every count is at least a small floor, so any scale prepares.
struct SynthOptions {
  uint64_t seed = 1;
  double scale = 1.0;
  // Admitted care spells; the other modes get half as many each.
  int spells = 20000;

  // `count` at this scale, never below `floor`.
  int Scaled(int count, int floor = 8) const;
};

struct CodeSets {
  // Sorted, distinct. Diagnoses are a letter, two digits of category and one of subdivision
  // ("K359"); procedures a letter and three digits ("K401"); approach and site codes begin with
  // "Y" and "Z".
  std::vector<std::string> diagnoses;
  std::vector<std::string> procedures;
  std::vector<std::string> approaches;
  std::vector<std::string> sites;

  // Subsets of `diagnoses` and `procedures` with a role of their own.
  std::vector<std::string> traumaDiagnoses;      // chapter S
  std::vector<std::string> burnsDiagnoses;       // categories T20 to T31
  std::vector<std::string> symptomDiagnoses;     // chapter R: poorly coded as primaries
  std::vector<std::string> consultationCodes;    // X62x, the consultation procedures
  std::vector<std::string> chemotherapyCodes;    // X70x to X74x
  std::vector<std::string> drugCodes;            // X8xx
  std::vector<std::string> imagingCodes;         // U0xx to U2xx
  std::vector<std::string> radiotherapyCodes;    // X65x and X67x
  std::vector<std::string> rehabilitationCodes;  // U5xx
  std::vector<std::string> renalCodes;           // X40x to X42x

  // Four-character roots of the groups ("FZ12"); a group is a root and a split letter.
  std::vector<std::string> groupRoots;

  // Administrative values (each also a validation list of the same name).
  std::vector<std::string> specialties;  // MAINSPEF and TRETSPEF
  std::vector<std::string> admissionMethods;
  std::vector<std::string> admissionSources;
  std::vector<std::string> dischargeDestinations;
  std::vector<std::string> dischargeMethods;
  std::vector<std::string> patientClasses;
  std::vector<std::string> sexes;
  std::vector<std::string> neonatalLevels;  // NEOCARE
  std::vector<std::string> firstAttendances;

  // Pairs of procedures that the combination table replaces by one code when they appear one
  // after the other; requests carry some of them.
  std::vector<std::pair<std::string, std::string>> combinationPairs;

  // The items of the other modes.
  std::vector<std::string> accUnitFunctions;
  std::vector<std::string> pccUnitFunctions;
  std::vector<std::string> pccActivityCodes;  // CCAC of paediatric care
  std::vector<std::string> nccUnitFunctions;
  std::vector<std::string> nccActivityCodes;  // CCAC of neonatal care
  std::vector<std::string> investigations;
  std::vector<std::string> treatments;
  std::vector<std::string> patientGroups;  // AEPatGroup
  std::vector<std::string> renalModalities;
  std::vector<std::string> renalSites;
  std::vector<std::string> renalAccess;
  std::vector<std::string> bloodVirusResults;  // HBV, HCV, HIV
};

CodeSets BuildCodeSets(const SynthOptions& options, Random* random);

// The elements of `codes` that begin with one of `prefixes`, in order.
std::vector<std::string> WithPrefix(const std::vector<std::string>& codes,
                                    std::initializer_list<const char*> prefixes);

// A code of `length` digits, with leading zeros ("07").
std::string Digits(int value, int length);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_CODE_SETS_H_
