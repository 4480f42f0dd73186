#include <functional>

#include "table_generators.h"

namespace tkbtool {
namespace {

constexpr int kDiagnosisTriggerCount = 15000;
constexpr int kProcedureTriggerCount = 10000;
constexpr int kTraumaDiagnosisTriggerCount = 600;
constexpr int kTraumaProcedureTriggerCount = 400;
constexpr int kGlobalExceptionCount = 20;
constexpr int kBurnsRegionCount = 5;

const std::string& kAlways = ReferenceBuilder::kAlways;
const std::string kUngroupable = "UZ01Z";

// The entries of one code trigger: one to four, the specific splits first and usually a
// catch-all last; sometimes a paediatric group is tried before them.
void CodeTrigger(ReferenceBuilder& builder, const std::string& key, const std::string& item,
                 const std::string& code, const std::function<const std::string&()>& rules) {
  Random& random = builder.random;
  const int entries = 1 + static_cast<int>(random.Weighted({30, 35, 20, 15}));
  const std::string root = random.Pick(builder.codes.groupRoots);
  if (random.Percent(8)) {
    builder.Trigger(key, item, code, kAlways, builder.Group('Z'), RulePool::kChildGate);
  }
  for (int i = 0; i + 1 < entries; ++i) {
    builder.Trigger(key, item, code, rules(), root + static_cast<char>('A' + i));
  }
  // A trigger without a catch-all leaves some records without this candidate.
  const std::string& last = random.Percent(97) ? kAlways : rules();
  builder.Trigger(key, item, code, last,
                  root + (entries == 1 ? 'Z' : static_cast<char>('A' + entries - 1)));
}

void AddDiagnosisTriggers(ReferenceBuilder& builder, RulePool& rules) {
  Random& random = builder.random;
  auto ruleList = [&rules]() -> const std::string& { return rules.DiagnosisRules(); };
  for (const std::string& code :
       builder.Sample(builder.codes.diagnoses, builder.options.Scaled(kDiagnosisTriggerCount))) {
    // Symptom codes and codes of contact reasons are poor primaries.
    if (code[0] == 'R' && random.Percent(20)) {
      builder.Trigger("Core1", "ICD", code, kAlways, kUngroupable, kAlways, "UZ02");
      continue;
    }
    if (code[0] == 'Z' && random.Percent(20)) {
      builder.Trigger("Core1", "ICD", code, kAlways, kUngroupable, kAlways, "UZ01");
      continue;
    }
    if (random.Below(1000) < 5) {
      builder.Trigger("Core1", "ICD", code, RulePool::kInfant, kUngroupable, kAlways, "UZ03");
    }
    CodeTrigger(builder, "Core1", "ICD", code, ruleList);
  }
}

void AddProcedureTriggers(ReferenceBuilder& builder, RulePool& rules) {
  Random& random = builder.random;
  auto ruleList = [&rules]() -> const std::string& { return rules.ProcedureRules(); };
  for (const std::string& code :
       builder.Sample(builder.codes.procedures, builder.options.Scaled(kProcedureTriggerCount))) {
    const size_t draw = random.Below(1000);
    if (draw < 6) {
      builder.Trigger("Core1", "OPCS", code, kAlways, kUngroupable, kAlways,
                      draw < 4 ? "UZ05" : "UZ06");
      continue;
    }
    CodeTrigger(builder, "Core1", "OPCS", code, ruleList);
  }
}

// Burns of a body region group by the region and are refined by age; a burn of unspecified
// region cannot be grouped.
void AddBurnsTriggers(ReferenceBuilder& builder, RulePool& rules) {
  const std::vector<std::string>& burns = builder.codes.burnsDiagnoses;
  const std::string unspecified =
      rules.PrimaryDiagnosisIn("BurnsUnspecified", WithPrefix(burns, {"T30", "T31"}));
  builder.Trigger("Core7", "Default", ReferenceBuilder::kFixedValue, unspecified, kUngroupable,
                  kAlways, "UZ15");
  const std::vector<std::string> regional = WithPrefix(burns, {"T2"});
  for (int region = 1; region <= kBurnsRegionCount; ++region) {
    std::vector<std::string> codes;
    for (size_t i = region - 1; i < regional.size(); i += kBurnsRegionCount) {
      codes.push_back(regional[i]);
    }
    const std::string detail = "JB7" + std::to_string(region);
    builder.Trigger("Core7", "Default", ReferenceBuilder::kFixedValue,
                    rules.PrimaryDiagnosisIn("BurnsRegion" + std::to_string(region), codes),
                    detail + "Z", kAlways, detail);
    builder.Trigger("Core3", "TKB6", detail, RulePool::kChildGate, detail + "A");
    builder.Trigger("Core3", "TKB6", detail, kAlways, detail + "B");
  }
}

// A trauma diagnosis groups as multiple trauma only with two or more distinct injuries, as major
// trauma with four or more.
void AddTraumaTriggers(ReferenceBuilder& builder, const std::vector<std::string>& procedures) {
  Random& random = builder.random;
  builder.ValueList("TRAUMA_INJURIES", builder.codes.traumaDiagnoses);
  builder.RuleList("MultipleTrauma",
                   {{"SumDistinctValues", "Diagnosis", "1", "12", "2", "TRAUMA_INJURIES"}});
  builder.RuleList("MajorTrauma",
                   {{"SumDistinctValues", "Diagnosis", "1", "12", "4", "TRAUMA_INJURIES"}});
  for (const std::string& code : builder.Sample(
           builder.codes.traumaDiagnoses, builder.options.Scaled(kTraumaDiagnosisTriggerCount))) {
    if (random.Percent(30)) builder.Trigger("Core4", "ICD", code, "MajorTrauma", "VA01Z");
    builder.Trigger("Core4", "ICD", code, "MultipleTrauma",
                    "VA0" + std::to_string(random.Between(2, 5)) + "Z");
  }
  for (const std::string& code :
       builder.Sample(procedures, builder.options.Scaled(kTraumaProcedureTriggerCount))) {
    builder.Trigger("Core4", "OPCS", code, kAlways,
                    "VA" + std::to_string(random.Between(10, 19)) + "Z");
  }
}

void AddGlobalExceptions(ReferenceBuilder& builder, RulePool& rules) {
  Random& random = builder.random;
  for (int n = 1; n <= builder.options.Scaled(kGlobalExceptionCount, 4); ++n) {
    const std::string name = "GlobalException" + Digits(n, 2);
    const std::string ruleList = rules.PrimaryDiagnosisIn(
        name, builder.Sample(builder.codes.diagnoses, random.Between(5, 30)));
    builder.Trigger("Core5", "Default", ReferenceBuilder::kFixedValue, ruleList,
                    "WD" + Digits(n, 2) + "Z");
  }
}

void AddAlternativeGroups(ReferenceBuilder& builder) {
  Random& random = builder.random;
  const std::vector<std::string> groups = {"WF01A", "WF01B", "WF02A", "WF02B"};
  for (const std::string& specialty : builder.codes.specialties) {
    if (random.Percent(30)) {
      builder.Trigger("Core6", "MAINSPEF", specialty, RulePool::kChildGate, "WF01C");
    }
    builder.Trigger("Core6", "MAINSPEF", specialty, kAlways, random.Pick(groups));
  }
}

void AddProgrammeCategories(ReferenceBuilder& builder) {
  Random& random = builder.random;
  for (const std::string& code : builder.codes.diagnoses) {
    const std::string category =
        Digits(random.Between(1, 23), 2) + static_cast<char>('A' + random.Below(6));
    builder.Trigger("PBC1", "ICD", code, kAlways, category);
  }
}

// A pair of procedures one after the other becomes one code: its first code with the rule that
// the second follows it.
void AddCombinations(ReferenceBuilder& builder) {
  int number = 0;
  for (const auto& pair : builder.codes.combinationPairs) {
    const std::string name = "Combination" + Digits(++number, 4);
    builder.ValueList(name + "_LIST", {pair.second});
    builder.RuleList(name, {{"NextDataItemInList", "Procedure", "", "", "", name + "_LIST"}});
    builder.tables.Combination(pair.first, name, builder.random.Pick(builder.codes.procedures));
  }
}

}  // namespace

void AddCoreTriggers(ReferenceBuilder& builder, RulePool& rules,
                     const std::vector<std::string>& traumaProcedures) {
  AddDiagnosisTriggers(builder, rules);
  AddProcedureTriggers(builder, rules);
  AddBurnsTriggers(builder, rules);
  AddTraumaTriggers(builder, traumaProcedures);
  AddGlobalExceptions(builder, rules);
  AddAlternativeGroups(builder);
  AddProgrammeCategories(builder);
  AddCombinations(builder);
}

}  // namespace tkbtool
