#include "modes/apc/trauma_step.h"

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

enum class Omit { kNothing, kDiagnosisTriggers, kProcedureTriggers, kHierarchy };

// Each omitted table leaves its key "Core4" present through the other one.
TestDataSet TraumaData(Omit omit) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1)
      .List("Site", "ZSIT", 1)
      .List("MaleSex", "1", 1)
      .List("NoSex", "never", 1)
      .List("TraumaListed", "M3", 1)
      .List("Sites", "S1", 1);
  if (omit != Omit::kHierarchy) {
    data.List("MTPH", "M1", 2)
        .List("MTPH", "M2", 2)
        .List("MTPH", "M3", 5)
        .List("MTPH", "M4", 1)
        .List("MTPH", "MNEG", "");  // unreadable: loaded as -1
  }
  data.Rule("Always", "True", "SEX", "1", "1", "0", "MaleSex")
      .Rule("Male", "DataItemInList", "SEX", "1", "1", "0", "MaleSex")
      .Rule("Never", "DataItemInList", "SEX", "1", "1", "0", "NoSex")
      .Rule("TraumaListed", "DataItemInList", "Procedure", "1", "20", "0", "TraumaListed")
      .Rule("NextIsSite", "NextDataItemInList", "Procedure", "1", "1", "0", "Sites");
  if (omit != Omit::kDiagnosisTriggers) {
    data.Trigger("Core4", "ICD", "T000", "Always", "TR01A", "Always", "")
        .Trigger("Core4", "ICD", "T0U", "Always", "UZ01Z", "Always", "UZ99")
        .Trigger("Core4", "ICD", "TNO", "Never", "TRXXA", "Always", "");
  }
  if (omit != Omit::kProcedureTriggers) {
    data.Trigger("Core4", "OPCS", "M1", "Male", "TR11A", "Always", "")
        .Trigger("Core4", "OPCS", "M3", "TraumaListed", "TR13A", "Always", "")
        .Trigger("Core4", "OPCS", "M4", "NextIsSite", "TR14A", "Always", "")
        .Trigger("Core4", "OPCS", "MNEG", "Always", "NEG01", "Always", "");
  }
  return data;
}

using TraumaStepTest = step_test::StepTest;

struct TraumaCase {
  const char* name;
  TextList diagnoses;
  TextList procedures;
  FieldList preset;
  bool result;
  const char* traumaTkb;
  const char* dominant;
  const char* gateField;
  const char* gatePosition;
};

TEST_F(TraumaStepTest, ProposesTheTraumaCandidate) {
  Load(TraumaData(Omit::kNothing));
  TraumaStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));

  // clang-format off
  const TraumaCase cases[] = {
      {"no procedure in MTPH", {"T000"}, {"X"}, {}, true, "TR01A", nullptr, "Diagnosis", "0"},
      {"refined by the dominant trauma procedure", {"T000"}, {"X", "M1", "M2"}, {{"SEX", "1"}}, true, "TR11A", "M1", "Procedure", "1"},
      {"a tie keeps the earlier, which is not an OPCS trigger", {"T000"}, {"M2", "M1"}, {{"SEX", "1"}}, true, "TR01A", "M2", "Procedure", "0"},
      {"the procedure's rules do not hold", {"T000"}, {"M1"}, {{"SEX", "2"}}, true, "TR01A", "M1", "Procedure", "0"},
      {"the rules count the dominant code itself", {"T000"}, {"M1", "X", "M3"}, {}, true, "TR13A", "M3", "Procedure", "2"},
      {"the gate moves to the procedure before its rules", {"T000"}, {"S1", "M4", "S1"}, {}, true, "TR14A", "M4", "Procedure", "1"},
      {"values of -1 never win", {"T000"}, {"MNEG"}, {}, true, "TR01A", nullptr, "Diagnosis", "0"},
      {"a chapter U outcome", {"T0U"}, {}, {}, true, "UZ01Z", nullptr, "Diagnosis", "0"},
      {"the primary is not a trauma trigger", {"Z999", "T000"}, {"M3"}, {}, true, nullptr, nullptr, "Diagnosis", "0"},
      {"no entry's rules hold", {"TNO"}, {"M3"}, {}, true, nullptr, nullptr, "Diagnosis", "0"},
      {"TraumaTKB kept when nothing matches", {"Z999"}, {}, {{"TraumaTKB", "OLD"}}, true, "OLD", nullptr, "Diagnosis", "0"},
      {"TraumaTKB overwritten", {"T000"}, {}, {{"TraumaTKB", "OLD"}}, true, "TR01A", nullptr, "Diagnosis", "0"},
      {"no diagnoses", {}, {"M3"}, {}, false, nullptr, nullptr, nullptr, nullptr},
  };
  // clang-format on
  for (const TraumaCase& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    record.ArrayField("Diagnosis") = c.diagnoses;
    record.ArrayField("Procedure") = c.procedures;
    for (const auto& [name, value] : c.preset) record.SetField(name, value);
    EXPECT_EQ(step.Run(record), c.result);
    ExpectItem(record, "TraumaTKB", c.traumaTkb);
    ExpectItem(record, "DomTraumaProcedure", c.dominant);
    ExpectItem(record, "GateTriggerField", c.gateField);
    ExpectItem(record, "GateTriggerPos", c.gatePosition);
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(record.ArrayField("Procedure"), c.procedures);
  }
}

TEST_F(TraumaStepTest, DoesNothingUninitialised) {
  Load(TraumaData(Omit::kNothing));
  TraumaStep neverInitialised;
  // Bound, then unbound as a mode does when an earlier step failed.
  TraumaStep unbound;
  ASSERT_TRUE(unbound.Initialise(engine_, store_));
  unbound.Unbind();
  TraumaStep afterReload;
  ASSERT_TRUE(afterReload.Initialise(engine_, store_));
  Load(TraumaData(Omit::kHierarchy));
  EXPECT_FALSE(afterReload.Initialise(engine_, store_));
  TraumaStep withoutHierarchy;
  EXPECT_FALSE(withoutHierarchy.Initialise(engine_, store_));
  Load(TraumaData(Omit::kProcedureTriggers));
  TraumaStep withoutProcedureTriggers;
  EXPECT_FALSE(withoutProcedureTriggers.Initialise(engine_, store_));
  Load(TraumaData(Omit::kDiagnosisTriggers));
  TraumaStep withoutDiagnosisTriggers;
  EXPECT_FALSE(withoutDiagnosisTriggers.Initialise(engine_, store_));

  const std::pair<const char*, const TraumaStep*> steps[] = {
      {"never initialised", &neverInitialised},
      {"unbound", &unbound},
      {"after a failed reload", &afterReload},
      {"without MTPH", &withoutHierarchy},
      {"without the OPCS triggers", &withoutProcedureTriggers},
      {"without the ICD triggers", &withoutDiagnosisTriggers},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    Episode record;
    record.ArrayField("Diagnosis") = {"T000"};
    record.ArrayField("Procedure") = {"M3"};
    EXPECT_FALSE(step->Run(record));
    EXPECT_TRUE(record.Texts().empty());
    EXPECT_EQ(record.Lists().size(), 2u);
  }
}

}  // namespace
}  // namespace tkb
