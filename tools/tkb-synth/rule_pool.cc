#include "rule_pool.h"

namespace tkbtool {
namespace {

constexpr int kDiagnosisListCount = 1400;
constexpr int kProcedureListCount = 1100;
constexpr int kNestedListCount = 200;
constexpr int kQualifierListCount = 120;
constexpr int kComplicationListCount = 12;
constexpr int kComplicationListSize = 4000;
constexpr int kDiagnosisRuleCount = 4000;
constexpr int kProcedureRuleCount = 3000;

constexpr int kOldestAge = 120;
constexpr int kLongestStay = 999;

std::string Name(const char* prefix, int number) { return prefix + Digits(number, 5); }

// The texts of low..high.
std::vector<std::string> Range(int low, int high) {
  std::vector<std::string> values;
  for (int value = low; value <= high; ++value) values.push_back(std::to_string(value));
  return values;
}

}  // namespace

const std::string RulePool::kChildGate = "GateChild";
const std::string RulePool::kAdultGate = "GateAdult";
const std::string RulePool::kElectiveGate = "GateElective";
const std::string RulePool::kDayCase = "DayCase";
const std::string RulePool::kInfant = "Infant";
const std::string RulePool::kHasSpcDays = "HasSpcDays";
const std::string RulePool::kNever = "Never";

RulePool::RulePool(ReferenceBuilder* builder) : builder_(*builder) {
  AddBandLists();
  AddCodeLists();
  AddComplicationLists();
  AddFixedRuleLists();
  AddTriggerRuleLists();
}

void RulePool::AddBandLists() {
  struct Band {
    const char* name;
    int low;
    int high;
  };
  for (const Band& band :
       {Band{"AGE_0", 0, 0}, Band{"AGE_0_18", 0, 18}, Band{"AGE_GE19", 19, kOldestAge},
        Band{"AGE_17_64", 17, 64}, Band{"AGE_GE65", 65, kOldestAge},
        Band{"AGE_GE70", 70, kOldestAge}, Band{"AGE_GE80", 80, kOldestAge}}) {
    builder_.ValueList(band.name, Range(band.low, band.high));
    ageLists_.push_back(band.name);
  }
  for (const Band& band : {Band{"LOS_0", 0, 0}, Band{"LOS_0_1", 0, 1},
                           Band{"LOS_GE1", 1, kLongestStay}, Band{"LOS_GE2", 2, kLongestStay},
                           Band{"LOS_GE5", 5, kLongestStay}, Band{"LOS_GE14", 14, kLongestStay}}) {
    builder_.ValueList(band.name, Range(band.low, band.high));
    lengthLists_.push_back(band.name);
  }
  builder_.ValueList("ADM_ELECTIVE", {"11", "12", "13"});
  std::vector<std::string> nonElective;
  for (const std::string& method : builder_.codes.admissionMethods) {
    if (method[0] != '1') nonElective.push_back(method);
  }
  builder_.ValueList("ADM_NONELECTIVE", nonElective);
  builder_.ValueList("SEX_FEMALE", {"2"});
  builder_.ValueList("CLASSPAT_DAY", {"2"});
  builder_.ValueList("NEVER_LIST", {"-"});
}

void RulePool::AddCodeLists() {
  const CodeSets& codes = builder_.codes;
  Random& random = builder_.random;
  // Most code lists are short; a tenth are long ones of a whole family of codes.
  auto size = [&random]() {
    switch (random.Weighted({60, 30, 10})) {
      case 0:
        return random.Between(20, 150);
      case 1:
        return random.Between(150, 600);
      default:
        return random.Between(600, 2000);
    }
  };
  const SynthOptions& options = builder_.options;
  for (int i = 1; i <= options.Scaled(kDiagnosisListCount, 20); ++i) {
    diagnosisLists_.push_back(Name("DxList_", i));
    builder_.ValueList(diagnosisLists_.back(), builder_.Sample(codes.diagnoses, size()));
  }
  for (int i = 1; i <= options.Scaled(kProcedureListCount, 20); ++i) {
    procedureLists_.push_back(Name("PxList_", i));
    builder_.ValueList(procedureLists_.back(), builder_.Sample(codes.procedures, size()));
  }
  // A base procedure (value 1) with its approaches (2) and sites (3).
  for (int i = 1; i <= options.Scaled(kNestedListCount, 8); ++i) {
    nestedLists_.push_back(Name("NxList_", i));
    const std::string& name = nestedLists_.back();
    builder_.ValueList(name, builder_.Sample(codes.procedures, random.Between(10, 100)), 1);
    builder_.ValueList(name, builder_.Sample(codes.approaches, random.Between(3, 15)), 2);
    builder_.ValueList(name, builder_.Sample(codes.sites, random.Between(3, 30)), 3);
  }
  std::vector<std::string> qualifiers = codes.approaches;
  qualifiers.insert(qualifiers.end(), codes.sites.begin(), codes.sites.end());
  for (int i = 1; i <= options.Scaled(kQualifierListCount, 8); ++i) {
    qualifierLists_.push_back(Name("QxList_", i));
    builder_.ValueList(qualifierLists_.back(), builder_.Sample(qualifiers, random.Between(5, 40)));
  }
}

// Complication and comorbidity lists: a diagnosis's weight in the complexity score. Their names
// hold "_CC", so the rules over "Diagnosis" read the record's "DiagnosisCC" instead.
void RulePool::AddComplicationLists() {
  Random& random = builder_.random;
  const int size = builder_.options.Scaled(kComplicationListSize, 50);
  for (int i = 1; i <= kComplicationListCount; ++i) {
    complicationLists_.push_back("CC" + Digits(i, 2) + "_CC");
    for (const std::string& code : builder_.Sample(builder_.codes.diagnoses, size)) {
      builder_.tables.List(complicationLists_.back(), code,
                           1 + static_cast<int>(random.Weighted({40, 25, 12, 8, 5, 4, 3, 2, 1})));
    }
  }
}

void RulePool::AddFixedRuleLists() {
  // The first rule of the file sets the positions later rules may inherit.
  builder_.RuleList(ReferenceBuilder::kAlways, {{"True", "", "1", "1", "", ""}});
  builder_.RuleList(kNever, {{"DataItemInList", "Age", "", "", "", "NEVER_LIST"}});
  builder_.RuleList(kChildGate, {{"DataItemInList", "Age", "", "", "", "AGE_0_18"}});
  builder_.RuleList(kAdultGate, {{"DataItemInList", "Age", "", "", "", "AGE_GE19"}});
  builder_.RuleList(kElectiveGate, {{"DataItemInList", "ADMIMETH", "", "", "", "ADM_ELECTIVE"}});
  builder_.RuleList(kDayCase, {{"DataItemInList", "CLASSPAT", "", "", "", "CLASSPAT_DAY"}});
  builder_.RuleList(kInfant, {{"DataItemInList", "Age", "", "", "", "AGE_0"}});
  builder_.RuleList(kHasSpcDays, {{"DataItemInList", "SPCDAYS", "", "", "", "LOS_GE1"}});
}

void RulePool::AddTriggerRuleLists() {
  Random& random = builder_.random;
  auto ruleCount = [&random]() { return 1 + static_cast<int>(random.Weighted({40, 35, 15, 10})); };
  for (int i = 1; i <= builder_.options.Scaled(kDiagnosisRuleCount, 40); ++i) {
    diagnosisRules_.push_back(Name("RD", i));
    std::vector<RuleRow> rules;
    for (int n = ruleCount(); n > 0; --n) rules.push_back(DiagnosisRule());
    builder_.RuleList(diagnosisRules_.back(), rules);
  }
  for (int i = 1; i <= builder_.options.Scaled(kProcedureRuleCount, 40); ++i) {
    procedureRules_.push_back(Name("RP", i));
    std::vector<RuleRow> rules;
    for (int n = ruleCount(); n > 0; --n) rules.push_back(ProcedureRule());
    builder_.RuleList(procedureRules_.back(), rules);
  }
}

RuleRow RulePool::DiagnosisRule() {
  switch (builder_.random.Weighted({30, 20, 15, 10, 8, 3, 5, 3, 4, 2})) {
    case 0:
      return {"SumListValues", "Diagnosis", "2", "12", Threshold(1, 12), AnyOf(complicationLists_)};
    case 1:
      return {"DataItemInList", "Diagnosis", "2", "12", "", AnyOf(diagnosisLists_)};
    case 2:
      return {"DataItemInList", "Age", "", "", "", AnyOf(ageLists_)};
    case 3:
      return {"DataItemInList", "Procedure", "1", "24", "", AnyOf(procedureLists_)};
    case 4:
      return {"DataItemInList", "EpiDur", "", "", "", AnyOf(lengthLists_)};
    case 5:
      // Positions 2 to 4 of "EpiDurArray": the critical care, rehabilitation and SPC days.
      return {"DataItemInList", "EpiDur", "2", "4", "", "LOS_GE1"};
    case 6:
      return {"DataItemInList", "ADMIMETH", "", "", "", "ADM_NONELECTIVE"};
    case 7:
      return {"DataItemInList", "SEX", "", "", "", "SEX_FEMALE"};
    case 8:
      return {"SumDistinctValues",      "Diagnosis", "2", "12", Threshold(2, 10),
              AnyOf(complicationLists_)};
    default:
      return {"AllDataItemInList", "Procedure", "1", "24", "", AnyOf(procedureLists_)};
  }
}

RuleRow RulePool::ProcedureRule() {
  switch (builder_.random.Weighted({20, 15, 20, 10, 8, 5, 5, 8, 5, 4})) {
    case 0:
      return {"SumListValues", "Diagnosis", "1", "12", Threshold(1, 12), AnyOf(complicationLists_)};
    case 1:
      return {"DataItemInList", "Age", "", "", "", AnyOf(ageLists_)};
    case 2:
      return {"DataItemInList", "Procedure", "1", "24", "", AnyOf(procedureLists_)};
    case 3:
      return {"NestedDataItemInList", "Procedure", "1", "24", Threshold(2, 3), AnyOf(nestedLists_)};
    case 4:
      return {"RelDataItemInList", "Procedure", "", "", "", AnyOf(qualifierLists_)};
    case 5:
      return {"NextDataItemInList", "Procedure", "", "", "", AnyOf(qualifierLists_)};
    case 6:
      return {"AllDataItemInList", "Procedure", "1", "24", "", AnyOf(procedureLists_)};
    case 7:
      return {"DataItemInList", "EpiDur", "", "", "", AnyOf(lengthLists_)};
    case 8:
      return {"DataItemInList", "Diagnosis", "2", "12", "", AnyOf(diagnosisLists_)};
    default:
      return {"DataItemInList", "ADMIMETH", "", "", "", "ADM_NONELECTIVE"};
  }
}

const std::string& RulePool::AnyOf(const std::vector<std::string>& names) const {
  return builder_.random.Pick(names);
}

std::string RulePool::Threshold(int low, int high) const {
  return std::to_string(builder_.random.Between(low, high));
}

const std::string& RulePool::DiagnosisRules() const { return AnyOf(diagnosisRules_); }
const std::string& RulePool::ProcedureRules() const { return AnyOf(procedureRules_); }

std::string RulePool::PrimaryDiagnosisIn(const std::string& name,
                                         const std::vector<std::string>& codes) {
  const std::string list = name + "_LIST";
  builder_.ValueList(list, codes);
  builder_.RuleList(name, {{"DataItemInList", "Diagnosis", "1", "1", "", list}});
  return name;
}

}  // namespace tkbtool
