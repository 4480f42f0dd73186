#include "modes/apc/bp_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/step_test.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

TestDataSet BpData(bool withBpTriggers) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1)
      .List("Site", "ZSIT", 1)
      .List("P100Only", "P100", 1)
      .Rule("Always", "True", "SEX", "1", "1", "0", "P100Only")
      .Rule("HasP100", "DataItemInList", "Procedure", "1", "9", "0", "P100Only")
      .Trigger("ABP1", "TKB6", "AA01A", "Always", "BPX", "Always", "");
  if (withBpTriggers) {
    data.Trigger("ABP1", "TKB7", "AA01A", "Always", "BP1", "Always", "")
        .Trigger("ABP1", "TKB7", "PP01A", "HasP100", "BP2", "Always", "");
  }
  return data;
}

using BpStepTest = step_test::StepTest;

std::string Gate(const Episode& record) {
  const std::string* field = record.FindField("GateTriggerField");
  const std::string* position = record.FindField("GateTriggerPos");
  if (field == nullptr && position == nullptr) return "<none>";
  return (field ? *field : "<absent>") + "/" + (position ? *position : "<absent>");
}

TEST_F(BpStepTest, AppendsTheGroupThatTheTkbTriggers) {
  Load(BpData(true));
  BpStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));
  struct Case {
    const char* name;
    const char* tkb;  // null: absent
    TextList procedures;
    const TextList* presetBp;
    const TextList* bp;  // null: absent
    const char* gate;
  };
  const TextList x = {"X"}, bp1 = {"BP1"}, xbp1 = {"X", "BP1"}, bp2 = {"BP2"};
  const Case cases[] = {
      {"no TKB", nullptr, {}, nullptr, nullptr, "<none>"},
      {"empty TKB", "", {}, nullptr, nullptr, "<none>"},
      {"TKB with a trigger", "AA01A", {}, nullptr, &bp1, "TKB7/0"},
      {"appends to the list", "AA01A", {}, &x, &xbp1, "TKB7/0"},
      {"TKB without a trigger", "ZZ99Z", {}, nullptr, nullptr, "TKB7/0"},
      {"rules hold", "PP01A", {"Q", "P100"}, nullptr, &bp2, "TKB7/0"},
      {"rules do not hold", "PP01A", {"Q"}, nullptr, nullptr, "TKB7/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    if (c.tkb != nullptr) record.SetField("TKB", c.tkb);
    record.ArrayField("Procedure") = c.procedures;
    if (c.presetBp != nullptr) record.ArrayField("BP") = *c.presetBp;
    EXPECT_TRUE(step.Run(record));
    const TextList* bp = record.FindArrayField("BP");
    if (c.bp == nullptr) {
      EXPECT_EQ(bp, nullptr);
    } else {
      ASSERT_NE(bp, nullptr);
      EXPECT_EQ(*bp, *c.bp);
    }
    EXPECT_EQ(Gate(record), c.gate);
    EXPECT_NE(record.FindField("TKB"), nullptr);
  }
}

TEST_F(BpStepTest, RunsOnTheReceivedProceduresAndPutsTheCurrentOnesBack) {
  Load(BpData(true));
  BpStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));

  Episode received;
  received.SetField("TKB", "PP01A");
  received.ArrayField("Procedure") = {"C1X0", ""};
  received.ArrayField("ProcedureOld") = {"P100"};
  EXPECT_TRUE(step.RunOnReceivedProcedures(received));
  EXPECT_EQ(received.ArrayField("BP"), TextList({"BP2"}));
  EXPECT_EQ(received.ArrayField("Procedure"), TextList({"C1X0", ""}));
  EXPECT_EQ(received.ArrayField("ProcedureOld"), TextList({"P100"}));

  // Without received procedures the current ones are not consulted.
  Episode current;
  current.SetField("TKB", "PP01A");
  current.ArrayField("Procedure") = {"P100"};
  EXPECT_TRUE(step.RunOnReceivedProcedures(current));
  EXPECT_EQ(current.FindArrayField("BP"), nullptr);
  EXPECT_EQ(current.ArrayField("Procedure"), TextList({"P100"}));
  ASSERT_NE(current.FindArrayField("ProcedureOld"), nullptr);
  EXPECT_TRUE(current.FindArrayField("ProcedureOld")->empty());
}

TEST_F(BpStepTest, UninitialisedStepDoesNothing) {
  Load(BpData(false));
  BpStep step;
  EXPECT_FALSE(step.Initialise(engine_, store_));
  BpStep never;
  for (const BpStep* s : {&step, &never}) {
    Episode record;
    record.SetField("TKB", "AA01A");
    record.ArrayField("Procedure") = {"P100"};
    EXPECT_FALSE(s->Run(record));
    EXPECT_FALSE(s->RunOnReceivedProcedures(record));
    EXPECT_EQ(record.FindArrayField("BP"), nullptr);
    EXPECT_EQ(Gate(record), "<none>");
    EXPECT_EQ(record.ArrayField("Procedure"), TextList({"P100"}));
  }
  Load(BpData(true));
  ASSERT_TRUE(step.Initialise(engine_, store_));
  step.Unbind();
  Episode record;
  record.SetField("TKB", "AA01A");
  EXPECT_FALSE(step.Run(record));
  EXPECT_EQ(record.FindArrayField("BP"), nullptr);
}

}  // namespace
}  // namespace tkb
