#include "modes/apc/spc_step.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"
#include "testing/step_test.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

TestDataSet SpcData(const std::set<std::string>& omit = {}) {
  TestDataSet data;
  data.List("Approach", "Y1", 1)
      .List("Site", "Z1", 1)
      .List("Female", "2", 1)
      .Rule("Default", "True", "", "1", "1", "0", "")
      .Rule("Female", "DataItemInList", "SEX", "1", "1", "0", "Female");
  auto add = [&](const std::string& key, const std::string& item, const std::string& value,
                 const std::string& rules, const std::string& result) {
    if (omit.count(key) == 0) data.Trigger(key, item, value, rules, result, "Default", "");
  };
  add("USPC1", "TRETSPEF", "315", "Default", "SP315");
  add("USPC1", "TRETSPEF", "316", "Female", "SP316");
  add("USPC1", "TRETSPEF", "317", "Default", "UZ99");
  add("USPC3", "SPC", "SPC3", "Female", "UZ99");  // a female episode gets no fallback group
  add("USPC3", "SPC", "SPC3", "Default", "SPC3A");
  add("USPC2", "TRETSPEF", "320", "Default", "SN320");
  add("USPC2", "TRETSPEF", "321", "Default", "UZ99");
  return data;
}

struct SpcCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> fields;
  TextList unbundled;
};

class SpcStepTest : public step_test::StepTest {
 protected:
  void SetUp() override { Load(SpcData()); }

  static void RunCases(const SpcStep& step, const std::vector<SpcCase>& cases) {
    for (const SpcCase& c : cases) {
      SCOPED_TRACE(c.name);
      Episode record;
      record.ArrayField("UnbundledTKB") = {"UX01A"};
      for (const auto& field : c.fields) record.Field(field.first) = field.second;
      EXPECT_TRUE(step.Run(record));
      TextList expected = {"UX01A"};
      expected.insert(expected.end(), c.unbundled.begin(), c.unbundled.end());
      EXPECT_EQ(record.ArrayField("UnbundledTKB"), expected);
      EXPECT_NE(record.FindField("TRETSPEF"), nullptr);
    }
  }
};

TEST_F(SpcStepTest, AdmittedCareFallsBackToTheFixedTrigger) {
  SpcStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));
  // clang-format off
  const std::vector<SpcCase> cases = {
      {"days absent count one", {{"TRETSPEF", "315"}}, {"SP315*1"}},
      {"five days", {{"TRETSPEF", "315"}, {"SPCDAYS", "5"}}, {"SP315*5"}},
      {"zero days count one", {{"TRETSPEF", "315"}, {"SPCDAYS", "0"}}, {"SP315*1"}},
      {"empty days count one", {{"TRETSPEF", "315"}, {"SPCDAYS", ""}}, {"SP315*1"}},
      {"entry rules hold", {{"TRETSPEF", "316"}, {"SEX", "2"}}, {"SP316*1"}},
      {"entry rules fail: the fixed trigger is tried", {{"TRETSPEF", "316"}, {"SEX", "1"}, {"SPCDAYS", "2"}}, {"SPC3A*2"}},
      {"UZ99 adds nothing and rules out the fallback", {{"TRETSPEF", "317"}}, {}},
      {"unknown treatment specialty: the fixed trigger", {{"TRETSPEF", "999"}}, {"SPC3A*1"}},
      {"absent treatment specialty: the fixed trigger", {}, {"SPC3A*1"}},
      {"fallback UZ99 adds nothing", {{"TRETSPEF", "999"}, {"SEX", "2"}}, {}},
      {"another mode's key is not used", {{"TRETSPEF", "320"}}, {"SPC3A*1"}},
  };
  // clang-format on
  RunCases(step, cases);
}

TEST_F(SpcStepTest, ConsultationsHaveNoFallback) {
  SpcStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_, SpcKeys::Consultations()));
  const std::vector<SpcCase> cases = {
      {"match with days", {{"TRETSPEF", "320"}, {"SPCDAYS", "2"}}, {"SN320*2"}},
      {"UZ99 adds nothing", {{"TRETSPEF", "321"}}, {}},
      {"no match adds nothing", {{"TRETSPEF", "315"}}, {}},
  };
  RunCases(step, cases);
}

TEST_F(SpcStepTest, UninitialisedStepDoesNothing) {
  SpcStep never;
  SpcStep failed;
  ASSERT_TRUE(failed.Initialise(engine_, store_));
  ASSERT_FALSE(failed.Initialise(engine_, store_, SpcKeys{"Absent", ""}));
  SpcStep unbound;
  ASSERT_TRUE(unbound.Initialise(engine_, store_));
  unbound.Unbind();
  for (const SpcStep* step : {&never, &failed, &unbound}) {
    Episode record;
    record.Field("TRETSPEF") = "315";
    EXPECT_FALSE(step->Run(record));
    EXPECT_EQ(record.FindArrayField("UnbundledTKB"), nullptr);
  }
}

TEST(SpcStepInitialiseTest, NeedsTheConfiguredTables) {
  struct Case {
    const char* name;
    std::set<std::string> omit;
    bool admittedCare;
    bool consultations;
  };
  const Case cases[] = {
      {"complete", {}, true, true},
      {"treatment table of admitted care", {"USPC1"}, false, true},
      {"fallback table of admitted care", {"USPC3"}, false, true},
      {"treatment table of consultations", {"USPC2"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceDataStore store;
    ASSERT_TRUE(SpcData(c.omit).LoadInto(&store));
    RuleEngine engine;
    ASSERT_TRUE(engine.Initialise(store));
    SpcStep step;
    EXPECT_EQ(step.Initialise(engine, store), c.admittedCare);
    EXPECT_EQ(step.Initialise(engine, store, SpcKeys::Consultations()), c.consultations);
  }
}

}  // namespace
}  // namespace tkb
