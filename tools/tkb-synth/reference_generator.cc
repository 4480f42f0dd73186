#include "reference_generator.h"

#include "reference_builder.h"
#include "rule_pool.h"
#include "table_generators.h"

namespace tkbtool {
namespace {

constexpr int kTraumaProcedureCount = 2000;
constexpr int kPncoCount = 1500;
constexpr int kBestPracticeCount = 300;

std::vector<std::string> Range(int low, int high, int length = 1) {
  std::vector<std::string> values;
  for (int value = low; value <= high; ++value) values.push_back(Digits(value, length));
  return values;
}

void Validation(ReferenceBuilder& builder, const std::string& list,
                const std::vector<std::string>& values) {
  for (const std::string& value : values) builder.tables.Validation(list, value);
}

}  // namespace

void AddValidationLists(ReferenceBuilder& builder) {
  const CodeSets& codes = builder.codes;
  Validation(builder, "ICD", codes.diagnoses);
  Validation(builder, "OPCS", codes.procedures);
  Validation(builder, "OPCS", codes.approaches);
  Validation(builder, "OPCS", codes.sites);
  Validation(builder, "SEX", codes.sexes);
  Validation(builder, "CLASSPAT", codes.patientClasses);
  Validation(builder, "ADMIMETH", codes.admissionMethods);
  Validation(builder, "ADMISORC", codes.admissionSources);
  Validation(builder, "DISDEST", codes.dischargeDestinations);
  Validation(builder, "DISMETH", codes.dischargeMethods);
  Validation(builder, "MAINSPEF", codes.specialties);
  Validation(builder, "TRETSPEF", codes.specialties);
  Validation(builder, "NEOCARE", codes.neonatalLevels);
  Validation(builder, "Age", Range(0, 120));
  Validation(builder, "EpiDur", Range(0, 9999));
  Validation(builder, "EPIORDER", Range(1, 87, 2));
  Validation(builder, "EPIORDER", {"98", "99"});
  Validation(builder, "ACC_CCUF", codes.accUnitFunctions);
  Validation(builder, "ACCDays", Range(0, 999));
  Validation(builder, "PCC_CCUF", codes.pccUnitFunctions);
  // One activity code list serves paediatric and neonatal care.
  Validation(builder, "CCAC", codes.pccActivityCodes);
  Validation(builder, "NCC_CCUF", codes.nccUnitFunctions);
  Validation(builder, "Age_days", Range(0, 400));
  Validation(builder, "GestLen", Range(22, 45));
  Validation(builder, "GestLen", {"99"});
  Validation(builder, "PerWtBand", {"0001_2000", "2001_9999"});
  Validation(builder, "FIRSTATT", codes.firstAttendances);
  Validation(builder, "Invest", codes.investigations);
  Validation(builder, "Treat", codes.treatments);
  Validation(builder, "AEPatGroup", codes.patientGroups);
  Validation(builder, "RenalMod", codes.renalModalities);
  Validation(builder, "RenalSite", codes.renalSites);
  Validation(builder, "RenalAccess", codes.renalAccess);
  Validation(builder, "RenalBBV", codes.bloodVirusResults);
}

std::vector<std::string> AddHierarchyLists(ReferenceBuilder& builder) {
  const CodeSets& codes = builder.codes;
  Random& random = builder.random;
  PlainTables& tables = builder.tables;
  builder.ValueList("Approach", codes.approaches, 1);
  builder.ValueList("Site", codes.sites, 2);

  for (const std::string& code : codes.procedures) {
    // A few codes carry no hierarchy value (read as -1: never dominant); the consultation codes
    // rank low, as minor procedures do.
    if (random.Percent(1)) {
      tables.ListWithoutValue("ProcHier", code);
    } else if (code.compare(0, 3, "X62") == 0 || random.Percent(10)) {
      tables.List("ProcHier", code, random.Between(1, 2));
    } else {
      tables.List("ProcHier", code, random.Between(3, 99));
    }
  }
  for (const std::string& code : codes.diagnoses) {
    tables.List("DiagHier", code, random.Between(1, 60));
  }
  std::vector<std::string> trauma =
      builder.Sample(codes.procedures, builder.options.Scaled(kTraumaProcedureCount, 20));
  for (const std::string& code : trauma) tables.List("MTPH", code, random.Between(1, 10));
  builder.ValueList("PNCO",
                    builder.Sample(codes.diagnoses, builder.options.Scaled(kPncoCount, 20)));

  // "99" (no activity) ranks lowest: a paediatric episode is never grouped by it, a neonatal
  // one only when it has nothing else.
  for (const std::string& code : codes.pccActivityCodes) {
    tables.List("PCCHier", code, code == "99" ? 0 : random.Between(1, 60));
  }
  for (const std::string& code : codes.nccActivityCodes) {
    tables.List("NCCHier", code, code == "99" ? 0 : random.Between(1, 30));
  }
  return trauma;
}

void AddGroupTables(ReferenceBuilder& builder) {
  // The error groups of chapter "U" have their own text and no best practice.
  std::vector<std::string> groups;
  for (const std::string& group : builder.groups()) {
    if (group[0] != 'U') groups.push_back(group);
  }
  int number = 0;
  for (const std::string& group :
       builder.Sample(groups, builder.options.Scaled(kBestPracticeCount, 4))) {
    ++number;
    const std::string result = "BP" + Digits(number % 100, 2) + (number > 99 ? "B" : "A");
    builder.tables.Trigger("ABP1", "TKB7", group, RulePool::kDayCase, result,
                           ReferenceBuilder::kAlways, "");
  }
  builder.tables.Code("UZ01Z", "Data invalid for grouping");
  for (const std::string& group : groups) builder.tables.Code(group, "Group " + group);
}

PlainTables GenerateReferenceData(const SynthOptions& options, const CodeSets& codes,
                                  Random* random) {
  PlainTables tables;
  ReferenceBuilder builder(options, codes, random, &tables);
  AddValidationLists(builder);
  const std::vector<std::string> traumaProcedures = AddHierarchyLists(builder);
  RulePool rules(&builder);
  AddCoreTriggers(builder, rules, traumaProcedures);
  AddUnbundledTriggers(builder);
  AddOtherModeTriggers(builder);
  AddGroupTables(builder);
  return tables;
}

}  // namespace tkbtool
