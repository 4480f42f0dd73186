#include "modes/apc/diagnosis_step.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/step_test.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using step_test::ExpectItem;
using step_test::FieldList;

// Leaves out the "Core1"/"ICD" rows when `withDiagnosisTriggers` is false; the key "Core1" stays
// present through its "OPCS" row.
TestDataSet DiagnosisData(bool withDiagnosisTriggers) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1)
      .List("Site", "ZSIT", 1)
      .List("MaleSex", "1", 1)
      .List("NoSex", "never", 1)
      .List("Secondaries", "S000", 1)
      .Rule("Always", "True", "SEX", "1", "1", "0", "MaleSex")
      .Rule("Male", "DataItemInList", "SEX", "1", "1", "0", "MaleSex")
      .Rule("Never", "DataItemInList", "SEX", "1", "1", "0", "NoSex")
      .Rule("NextIsSecondary", "NextDataItemInList", "Diagnosis", "1", "1", "0", "Secondaries")
      .Trigger("Core1", "OPCS", "A000", "Always", "PP01A", "Always", "");
  if (!withDiagnosisTriggers) return data;
  data.Trigger("Core1", "ICD", "A000", "Always", "AA01A", "Always", "")
      .Trigger("Core1", "ICD", "U001", "Always", "UZ01Z", "Always", "UZ01")
      .Trigger("Core1", "ICD", "U002", "Always", "UZ01Z", "Always", "UZ02")
      .Trigger("Core1", "ICD", "U003", "Always", "UZ01Z", "Always", "UZ03")
      .Trigger("Core1", "ICD", "U004", "Always", "UZ01Z", "Always", "UZ04")
      .Trigger("Core1", "ICD", "U015", "Always", "UZ01Z", "Always", "UZ15")
      .Trigger("Core1", "ICD", "U099", "Always", "UZ01Z", "Always", "UZ99")
      .Trigger("Core1", "ICD", "A0U", "Always", "AZ01Z", "Always", "UZ01")
      .Trigger("Core1", "ICD", "C000", "Never", "CC01A", "Always", "")
      .Trigger("Core1", "ICD", "M000", "Male", "MM01A", "Always", "")
      .Trigger("Core1", "ICD", "M000", "Always", "MM02A", "Always", "")
      .Trigger("Core1", "ICD", "D000", "NextIsSecondary", "DN01A", "Always", "");
  return data;
}

using DiagnosisStepTest = step_test::StepTest;

struct DiagnosisCase {
  const char* name;
  TextList diagnoses;
  FieldList preset;
  bool result;
  const char* diagTkb;
  const char* tkbError;
  std::vector<std::string> errors;
};

TEST_F(DiagnosisStepTest, ProposesTheCandidateOfThePrimaryDiagnosis) {
  Load(DiagnosisData(true));
  DiagnosisStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));

  // clang-format off
  const DiagnosisCase cases[] = {
      {"groupable primary", {"A000", "U001"}, {}, true, "AA01A", nullptr, {}},
      {"UZ01", {"U001"}, {}, true, "UZ01Z", "UZ01", {"Diagnosis|U001|0|UZ01 - Invalid Primary Diagnosis|episode"}},
      {"UZ02", {"U002", "A000"}, {}, true, "UZ01Z", "UZ02", {"Diagnosis|U002|0|UZ02 - Poorly Coded Primary Diagnosis|episode"}},
      {"UZ03", {"U003"}, {}, true, "UZ01Z", "UZ03", {"Diagnosis|U003|0|UZ03 - Diagnosis Conflicts with Age|episode"}},
      {"UZ04", {"U004"}, {}, true, "UZ01Z", "UZ04", {"Diagnosis|U004|0|UZ04 - Diagnosis Conflicts with Anatomical Site|episode"}},
      {"UZ15", {"U015"}, {}, true, "UZ01Z", "UZ15", {"Diagnosis|U015|0|UZ15 - Burns primary diagnosis code of unspecified body region or " "with no subsequent total body surface area(TBSA) code|episode"}},
      {"chapter U with another detail", {"U099"}, {}, true, "UZ01Z", "UZ99", {}},
      {"an error detail outside chapter U", {"A0U"}, {}, true, "AZ01Z", nullptr, {}},
      {"primary not a trigger; a secondary is", {"Z999", "A000"}, {}, true, nullptr, nullptr, {}},
      {"blank primary", {"", "A000"}, {}, true, nullptr, nullptr, {}},
      {"no entry's rules hold", {"C000"}, {}, true, nullptr, nullptr, {}},
      {"the first entry whose rules hold, for this record", {"M000"}, {{"SEX", "1"}}, true, "MM01A", nullptr, {}},
      {"a later entry when the first does not hold", {"M000"}, {{"SEX", "2"}}, true, "MM02A", nullptr, {}},
      {"the gate items are set before the rules read them", {"D000", "S000"}, {{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "1"}}, true, "DN01A", nullptr, {}},
      {"DiagTKB kept when present", {"A000"}, {{"DiagTKB", "KEEP1"}}, true, "KEEP1", nullptr, {}},
      {"DiagTKB kept, the error still recorded", {"U002"}, {{"DiagTKB", "KEEP1"}}, true, "KEEP1", "UZ02", {"Diagnosis|U002|0|UZ02 - Poorly Coded Primary Diagnosis|episode"}},
      {"TKB_ERROR overwritten", {"U099"}, {{"TKB_ERROR", "OLD"}}, true, "UZ01Z", "UZ99", {}},
  };
  // clang-format on
  for (const DiagnosisCase& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    record.ArrayField("Diagnosis") = c.diagnoses;
    for (const auto& [name, value] : c.preset) record.SetField(name, value);
    EXPECT_EQ(step.Run(record), c.result);
    ExpectItem(record, "DiagTKB", c.diagTkb);
    ExpectItem(record, "TKB_ERROR", c.tkbError);
    ExpectItem(record, "GateTriggerField", "Diagnosis");
    ExpectItem(record, "GateTriggerPos", "0");
    EXPECT_EQ(Describe(record.errors), c.errors);
    EXPECT_EQ(record.ArrayField("Diagnosis"), c.diagnoses);
  }
}

TEST_F(DiagnosisStepTest, WritesNothingWithoutDiagnoses) {
  Load(DiagnosisData(true));
  DiagnosisStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));
  Episode empty;
  empty.ArrayField("Diagnosis");
  Episode absent;
  for (Episode* record : {&empty, &absent}) {
    EXPECT_FALSE(step.Run(*record));
    EXPECT_TRUE(record->Texts().empty());
    EXPECT_TRUE(record->errors.empty());
    ASSERT_NE(record->FindArrayField("Diagnosis"), nullptr);
  }
}

TEST_F(DiagnosisStepTest, DoesNothingUninitialised) {
  Load(DiagnosisData(true));
  DiagnosisStep neverInitialised;
  // Bound, then unbound as a mode does when an earlier step failed.
  DiagnosisStep unbound;
  ASSERT_TRUE(unbound.Initialise(engine_, store_));
  unbound.Unbind();
  // Initialised once, then again over a store reloaded without the table: the old references
  // must not be used.
  DiagnosisStep afterReload;
  ASSERT_TRUE(afterReload.Initialise(engine_, store_));
  Load(DiagnosisData(false));
  EXPECT_FALSE(afterReload.Initialise(engine_, store_));
  DiagnosisStep withoutTable;
  EXPECT_FALSE(withoutTable.Initialise(engine_, store_));

  const std::pair<const char*, const DiagnosisStep*> steps[] = {
      {"never initialised", &neverInitialised},
      {"unbound", &unbound},
      {"after a failed reload", &afterReload},
      {"without the trigger table", &withoutTable},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    Episode record;
    record.ArrayField("Diagnosis") = {"A000"};
    EXPECT_FALSE(step->Run(record));
    EXPECT_TRUE(record.Texts().empty());
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(record.Lists().size(), 1u);
  }
}

}  // namespace
}  // namespace tkb
