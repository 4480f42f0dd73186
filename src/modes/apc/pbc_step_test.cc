#include "modes/apc/pbc_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/step_test.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

TestDataSet PbcData(bool withPbcTriggers) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1)
      .List("Site", "ZSIT", 1)
      .List("MaleSex", "1", 1)
      .Rule("Always", "True", "SEX", "1", "1", "0", "MaleSex")
      .Rule("Male", "DataItemInList", "SEX", "1", "1", "0", "MaleSex")
      .Trigger("PBC2", "ICD", "D100", "Always", "99A", "Always", "");
  if (withPbcTriggers) {
    data.Trigger("PBC1", "ICD", "D100", "Always", "01A", "Always", "")
        .Trigger("PBC1", "ICD", "M100", "Male", "02A", "Always", "");
  }
  return data;
}

using PbcStepTest = step_test::StepTest;

TEST_F(PbcStepTest, EpisodeStepReadsThePrimaryDiagnosis) {
  Load(PbcData(true));
  PbcStep step(PbcStep::Source::kFirstDiagnosis);
  ASSERT_TRUE(step.Initialise(engine_, store_));
  struct Case {
    const char* name;
    const TextList* diagnoses;  // null: absent
    const char* sex;
    const char* presetPbc;
    bool result;
    const char* pbc;
  };
  const TextList d100 = {"D100", "M100"}, m100 = {"M100"}, unknown = {"Z999", "D100"}, none = {},
                 blank = {"", "D100"};
  const Case cases[] = {
      {"primary with a trigger", &d100, "2", nullptr, true, "PBC01A"},
      {"rules hold", &m100, "1", nullptr, true, "PBC02A"},
      {"rules do not hold", &m100, "2", nullptr, true, "PBC02U1"},
      {"primary without a trigger", &unknown, "1", nullptr, true, "PBC02U1"},
      {"blank primary", &blank, "1", nullptr, true, "PBC02U1"},
      {"no diagnoses", &none, "1", nullptr, false, "PBC02U1"},
      {"absent diagnoses", nullptr, "1", nullptr, false, "PBC02U1"},
      {"existing PBC stays", &d100, "1", "PBCXX", true, "PBCXX"},
      {"existing PBC stays without diagnoses", &none, "1", "PBCXX", false, "PBCXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    if (c.diagnoses != nullptr) record.ArrayField("Diagnosis") = *c.diagnoses;
    record.SetField("SEX", c.sex);
    if (c.presetPbc != nullptr) record.SetField("PBC", c.presetPbc);
    EXPECT_EQ(step.Run(record), c.result);
    EXPECT_EQ(record.FieldOrEmpty("PBC"), c.pbc);
    EXPECT_NE(record.FindArrayField("Diagnosis"), nullptr);
  }
}

TEST_F(PbcStepTest, SpellStepReadsPDiag) {
  Load(PbcData(true));
  PbcStep step(PbcStep::Source::kPDiag);
  ASSERT_TRUE(step.Initialise(engine_, store_));

  Episode merged;
  merged.SetField("PDiag", "D100");
  merged.ArrayField("Diagnosis") = {"Z999"};
  EXPECT_TRUE(step.Run(merged));
  EXPECT_EQ(merged.FieldOrEmpty("PBC"), "PBC01A");

  // The diagnoses play no part.
  Episode withoutPdiag;
  withoutPdiag.ArrayField("Diagnosis") = {"D100"};
  EXPECT_FALSE(step.Run(withoutPdiag));
  EXPECT_EQ(withoutPdiag.FieldOrEmpty("PBC"), "PBC02U1");
  ASSERT_NE(withoutPdiag.FindField("PDiag"), nullptr);
}

TEST_F(PbcStepTest, UninitialisedStepGivesTheUngroupedPbc) {
  Load(PbcData(false));
  for (PbcStep::Source source : {PbcStep::Source::kFirstDiagnosis, PbcStep::Source::kPDiag}) {
    PbcStep step(source);
    EXPECT_FALSE(step.Initialise(engine_, store_));
    Episode record;
    record.SetField("PDiag", "D100");
    record.ArrayField("Diagnosis") = {"D100"};
    EXPECT_FALSE(step.Run(record));
    EXPECT_EQ(record.FieldOrEmpty("PBC"), "PBC02U1");

    PbcStep never(source);
    Episode other;
    other.SetField("PDiag", "D100");
    other.ArrayField("Diagnosis") = {"D100"};
    EXPECT_FALSE(never.Run(other));
    EXPECT_EQ(other.FieldOrEmpty("PBC"), "PBC02U1");
  }
  Load(PbcData(true));
  PbcStep step(PbcStep::Source::kFirstDiagnosis);
  ASSERT_TRUE(step.Initialise(engine_, store_));
  step.Unbind();
  Episode record;
  record.ArrayField("Diagnosis") = {"D100"};
  EXPECT_FALSE(step.Run(record));
  EXPECT_EQ(record.FieldOrEmpty("PBC"), "PBC02U1");
}

}  // namespace
}  // namespace tkb
