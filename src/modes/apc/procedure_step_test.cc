#include "modes/apc/procedure_step.h"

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

enum class Omit { kNothing, kProcedureTriggers, kHierarchy };

TestDataSet ProcedureData(Omit omit) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1)
      .List("Site", "ZSIT", 1)
      .List("Sites", "S1", 1)
      .List("DgvpListed", "PD", 1)
      .List("DgvpListed", "PE", 1);
  if (omit != Omit::kHierarchy) {
    data.List("ProcHier", "P3A", 3)
        .List("ProcHier", "P3B", 3)
        .List("ProcHier", "P5", 5)
        .List("ProcHier", "PNEG", "")  // unreadable: loaded as -1
        .List("ProcHier", "PM1", -1)
        .List("ProcHier", "PN", 2)
        .List("ProcHier", "PD", 2)
        .List("ProcHier", "PE", 1)
        .List("ProcHier", "PU5", 4)
        .List("ProcHier", "PU6", 4)
        .List("ProcHier", "PUX", 4)
        .List("ProcHier", "PG", 1)
        .List("ProcHier", "", 9);
  }
  data.Rule("Always", "True", "SEX", "1", "1", "0", "Sites")
      .Rule("OtherListed", "DataItemInList", "Procedure", "1", "20", "0", "DgvpListed")
      .Rule("NextIsSite", "NextDataItemInList", "Procedure", "1", "1", "0", "Sites")
      .Trigger("Core1", "ICD", "A000", "Always", "AA01A", "Always", "");
  if (omit == Omit::kProcedureTriggers) return data;
  data.Trigger("Core1", "OPCS", "P5", "Always", "PP05A", "Always", "")
      .Trigger("Core1", "OPCS", "P3A", "Always", "PP03A", "Always", "")
      .Trigger("Core1", "OPCS", "P3B", "Always", "PP03B", "Always", "")
      .Trigger("Core1", "OPCS", "PNEG", "Always", "NEG01", "Always", "")
      .Trigger("Core1", "OPCS", "PM1", "Always", "NEG02", "Always", "")
      .Trigger("Core1", "OPCS", "", "Always", "BLANK", "Always", "")
      .Trigger("Core1", "OPCS", "PD", "OtherListed", "PD01A", "Always", "")
      .Trigger("Core1", "OPCS", "PG", "NextIsSite", "PG01A", "Always", "")
      .Trigger("Core1", "OPCS", "PU5", "Always", "PP06A", "Always", "UZ05")
      .Trigger("Core1", "OPCS", "PU6", "Always", "UZ01Z", "Always", "UZ06")
      .Trigger("Core1", "OPCS", "PUX", "Always", "UZ01Z", "Always", "UZ99");
  return data;
}

using ProcedureStepTest = step_test::StepTest;

struct ProcedureCase {
  const char* name;
  TextList procedures;
  FieldList preset;
  bool result;
  const char* dgvp;
  const char* gatePosition;  // null: neither gate item written
  const char* procTkb;
  std::vector<std::string> errors;
};

TEST_F(ProcedureStepTest, ChoosesTheDominantProcedureAndItsCandidate) {
  Load(ProcedureData(Omit::kNothing));
  ProcedureStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));

  const char* kUz05 = "UZ05 - Invalid procedure for Casemix grouping purposes";
  const char* kUz06 = "UZ06 - Poorly coded procedure for Casemix grouping purposes";
  // clang-format off
  const ProcedureCase cases[] = {
      {"positions count unlisted and blank elements", {"X", "", "P3A", "P3B"}, {}, true, "P3A", "2", "PP03A", {}},
      {"a tie keeps the earlier", {"P3B", "P3A"}, {}, true, "P3B", "0", "PP03B", {}},
      {"a higher value later wins", {"P3A", "P5"}, {}, true, "P5", "1", "PP05A", {}},
      {"values of -1 never win", {"PNEG", "PM1", "X"}, {}, false, nullptr, nullptr, nullptr, {}},
      {"a -1 value before a listed code", {"PM1", "X", "P3A"}, {}, true, "P3A", "2", "PP03A", {}},
      {"a blank element never wins", {"", "P3A"}, {}, true, "P3A", "1", "PP03A", {}},
      {"no procedures", {}, {}, false, nullptr, nullptr, nullptr, {}},
      {"nothing written, an earlier DGVP stays", {"X"}, {{"DGVP", "OLD"}}, false, "OLD", nullptr, nullptr, {}},
      {"the dominant code is not a trigger", {"PN", "X"}, {}, false, "PN", "0", nullptr, {}},
      {"the rules pass over the dominant code itself", {"PD"}, {}, false, "PD", "0", nullptr, {}},
      {"another listed code makes the rules hold", {"PE", "PD"}, {}, true, "PD", "1", "PD01A", {}},
      {"the gate items are set before the rules read them", {"X", "PG", "S1"}, {{"GateTriggerField", "Diagnosis"}, {"GateTriggerPos", "0"}}, true, "PG", "1", "PG01A", {}},
      {"UZ05 outside chapter U", {"X", "PU5"}, {}, true, "PU5", "1", "PP06A", {std::string("Procedure|PU5|1|") + kUz05 + "|episode"}},
      {"UZ06", {"PU6"}, {}, true, "PU6", "0", "UZ01Z", {std::string("Procedure|PU6|0|") + kUz06 + "|episode"}},
      {"another detail records no error", {"PUX"}, {}, true, "PUX", "0", "UZ01Z", {}},
      {"ProcTKB overwritten", {"P5"}, {{"ProcTKB", "OLD"}}, true, "P5", "0", "PP05A", {}},
      {"ProcTKB kept when nothing matches", {"PN"}, {{"ProcTKB", "OLD"}}, false, "PN", "0", "OLD", {}},
  };
  // clang-format on
  for (const ProcedureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    record.ArrayField("Procedure") = c.procedures;
    for (const auto& [name, value] : c.preset) record.SetField(name, value);
    EXPECT_EQ(step.Run(record), c.result);
    ExpectItem(record, "DGVP", c.dgvp);
    ExpectItem(record, "GateTriggerPos", c.gatePosition);
    ExpectItem(record, "GateTriggerField", c.gatePosition ? "Procedure" : nullptr);
    ExpectItem(record, "ProcTKB", c.procTkb);
    EXPECT_EQ(Describe(record.errors), c.errors);
    EXPECT_EQ(record.ArrayField("Procedure"), c.procedures);
  }
}

TEST_F(ProcedureStepTest, CreatesAnAbsentProcedureList) {
  Load(ProcedureData(Omit::kNothing));
  ProcedureStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));
  Episode record;
  EXPECT_FALSE(step.Run(record));
  ASSERT_NE(record.FindArrayField("Procedure"), nullptr);
  EXPECT_TRUE(record.Texts().empty());
}

TEST_F(ProcedureStepTest, DoesNothingUninitialised) {
  Load(ProcedureData(Omit::kNothing));
  ProcedureStep neverInitialised;
  // Bound, then unbound as a mode does when an earlier step failed.
  ProcedureStep unbound;
  ASSERT_TRUE(unbound.Initialise(engine_, store_));
  unbound.Unbind();
  ProcedureStep afterReload;
  ASSERT_TRUE(afterReload.Initialise(engine_, store_));
  Load(ProcedureData(Omit::kHierarchy));
  EXPECT_FALSE(afterReload.Initialise(engine_, store_));
  ProcedureStep withoutHierarchy;
  EXPECT_FALSE(withoutHierarchy.Initialise(engine_, store_));
  Load(ProcedureData(Omit::kProcedureTriggers));
  ProcedureStep withoutTriggers;
  EXPECT_FALSE(withoutTriggers.Initialise(engine_, store_));

  const std::pair<const char*, const ProcedureStep*> steps[] = {
      {"never initialised", &neverInitialised},        {"unbound", &unbound},
      {"after a failed reload", &afterReload},         {"without ProcHier", &withoutHierarchy},
      {"without the trigger table", &withoutTriggers},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    Episode record;
    record.ArrayField("Procedure") = {"P5"};
    EXPECT_FALSE(step->Run(record));
    EXPECT_TRUE(record.Texts().empty());
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(record.Lists().size(), 1u);
  }
}

}  // namespace
}  // namespace tkb
