#include "modes/apc/burns_step.h"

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

enum class Omit { kNothing, kFixedTriggerValue, kRefinements };

// The fixed trigger is the value "0"; the value "1" beside it must never be read. Without the
// refinements the key "Core3" stays present through another trigger item.
TestDataSet BurnsData(Omit omit) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1)
      .List("Site", "ZSIT", 1)
      .List("MaleSex", "1", 1)
      .List("Unspecified", "B99", 1)
      .List("OtherError", "B98", 1)
      .List("Severe", "B10", 1)
      .List("Mild", "B20", 1)
      .Rule("Always", "True", "SEX", "1", "1", "0", "MaleSex")
      .Rule("Male", "DataItemInList", "SEX", "1", "1", "0", "MaleSex")
      .Rule("Unspecified", "DataItemInList", "Diagnosis", "1", "1", "0", "Unspecified")
      .Rule("OtherError", "DataItemInList", "Diagnosis", "1", "1", "0", "OtherError")
      .Rule("Severe", "DataItemInList", "Diagnosis", "1", "1", "0", "Severe")
      .Rule("Mild", "DataItemInList", "Diagnosis", "1", "1", "0", "Mild")
      .Trigger("Core7", "Default", "1", "Always", "WRONG", "Always", "R1")
      .Trigger("Core3", "TKB7", "R1", "Always", "WRONG", "Always", "");
  if (omit != Omit::kFixedTriggerValue) {
    data.Trigger("Core7", "Default", "0", "Unspecified", "UZ01Z", "Always", "UZ15")
        .Trigger("Core7", "Default", "0", "OtherError", "UZ01Z", "Always", "UZ99")
        .Trigger("Core7", "Default", "0", "Severe", "BB10A", "Always", "R1")
        .Trigger("Core7", "Default", "0", "Mild", "BB20A", "Always", "RNONE");
  }
  if (omit != Omit::kRefinements) {
    data.Trigger("Core3", "TKB6", "R1", "Male", "BB11A", "Always", "")
        .Trigger("Core3", "TKB6", "UZ15", "Always", "BBXXA", "Always", "");
  }
  return data;
}

using BurnsStepTest = step_test::StepTest;

struct BurnsCase {
  const char* name;
  TextList diagnoses;
  FieldList preset;
  const char* burnTkb;  // null: absent
  std::vector<std::string> errors;
};

TEST_F(BurnsStepTest, ProposesTheBurnsCandidate) {
  Load(BurnsData(Omit::kNothing));
  BurnsStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));

  // clang-format off
  const BurnsCase cases[] = {
      {"UZ15, never refined", {"B99"}, {}, "UZ01Z", {"Diagnosis|||UZ15 - Burns primary diagnosis code of unspecified body region or with no " "subsequent total body surface area(TBSA) code|episode"}},
      {"chapter U with another detail", {"B98"}, {}, "UZ01Z", {}},
      {"refined", {"B10"}, {{"SEX", "1"}}, "BB11A", {}},
      {"the refinement's rules do not hold", {"B10"}, {{"SEX", "2"}}, "BB10A", {}},
      {"the detail is not a refinement trigger", {"B20"}, {}, "BB20A", {}},
      {"no entry's rules hold", {"A000"}, {}, nullptr, {}},
      {"BurnTKB kept when nothing matches", {"A000"}, {{"BurnTKB", "OLD"}}, "OLD", {}},
      {"BurnTKB overwritten", {"B20"}, {{"BurnTKB", "OLD"}}, "BB20A", {}},
      {"no diagnoses", {}, {}, nullptr, {}},
  };
  // clang-format on
  for (const BurnsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    record.ArrayField("Diagnosis") = c.diagnoses;
    for (const auto& [name, value] : c.preset) record.SetField(name, value);
    EXPECT_TRUE(step.Run(record));
    ExpectItem(record, "BurnTKB", c.burnTkb);
    EXPECT_EQ(Describe(record.errors), c.errors);
  }
}

TEST_F(BurnsStepTest, DoesNothingUninitialised) {
  Load(BurnsData(Omit::kNothing));
  BurnsStep neverInitialised;
  // Bound, then unbound as a mode does when an earlier step failed.
  BurnsStep unbound;
  ASSERT_TRUE(unbound.Initialise(engine_, store_));
  unbound.Unbind();
  BurnsStep afterReload;
  ASSERT_TRUE(afterReload.Initialise(engine_, store_));
  Load(BurnsData(Omit::kRefinements));
  EXPECT_FALSE(afterReload.Initialise(engine_, store_));
  BurnsStep withoutRefinements;
  EXPECT_FALSE(withoutRefinements.Initialise(engine_, store_));
  Load(BurnsData(Omit::kFixedTriggerValue));
  BurnsStep withoutFixedTrigger;
  EXPECT_FALSE(withoutFixedTrigger.Initialise(engine_, store_));

  const std::pair<const char*, const BurnsStep*> steps[] = {
      {"never initialised", &neverInitialised},
      {"unbound", &unbound},
      {"after a failed reload", &afterReload},
      {"without the refinements", &withoutRefinements},
      {"without the fixed trigger value", &withoutFixedTrigger},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    Episode record;
    record.ArrayField("Diagnosis") = {"B10"};
    EXPECT_TRUE(step->Run(record));
    EXPECT_TRUE(record.Texts().empty());
    EXPECT_TRUE(record.errors.empty());
  }
}

}  // namespace
}  // namespace tkb
