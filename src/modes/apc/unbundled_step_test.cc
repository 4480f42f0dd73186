#include "modes/apc/unbundled_step.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "refdata/reference_data_store.h"
#include "rules/code_delete_logic.h"
#include "rules/rule_engine.h"
#include "testing/step_test.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

const char* const kAllKeys[] = {"Uassess",  "UChem1",   "UChem2", "UDrugs", "URad",
                                "URadiot1", "URadiot2", "Urehab", "URenal"};

// Every key holds a few procedure triggers; `omit` leaves keys out of the data set entirely.
// "UNPCC" triggers are under "TRETSPEF" unless `treatmentItem` names another item.
TestDataSet UnbundledData(const std::set<std::string>& omit = {},
                          const std::string& treatmentItem = "TRETSPEF") {
  TestDataSet data;
  data.List("Approach", "Y1", 1)
      .List("Site", "Z1", 1)
      .List("Female", "2", 1)
      .List("NextQ01", "Q01", 1)
      .Rule("Default", "True", "", "1", "1", "0", "")
      .Rule("Female", "DataItemInList", "SEX", "1", "1", "0", "Female")
      .Rule("NextIsQ01", "NextDataItemInList", "Procedure", "1", "1", "0", "NextQ01");
  auto add = [&](const std::string& key, const std::string& item, const std::string& value,
                 const std::string& rules, const std::string& result,
                 const std::string& detail = "") {
    if (omit.count(key) == 0) data.Trigger(key, item, value, rules, result, "Default", detail);
  };
  add("Uassess", "OPCS", "A01", "Default", "UA01A");
  add("Uassess", "OPCS", "P01", "NextIsQ01", "UA02A");
  add("UChem1", "OPCS", "A01", "Default", "UC01X");  // hidden by "Uassess"
  add("UChem1", "OPCS", "C01", "Default", "UC01A");
  add("UChem2", "OPCS", "C02", "Female", "UC02F");
  add("UDrugs", "OPCS", "D05", "Default", "UZ01Z", "UZ05");
  add("UDrugs", "OPCS", "D06", "Default", "UZ01Z", "UZ06");
  add("UDrugs", "OPCS", "D07", "Default", "UZ01Z", "UZ07");
  add("URad", "OPCS", "R+1", "Default", "UR01A");
  add("URadiot1", "OPCS", "A01", "Default", "UT01X");  // A01 is blanked before it is tried here
  add("URadiot1", "OPCS", "B01", "Default", "UT01B");
  add("URadiot1", "OPCS", "E05", "Default", "UZ01Z", "UZ05");
  add("URadiot2", "OPCS", "C01", "Default", "UT02X");  // likewise C01
  add("Urehab", "OPCS", "H01", "Default", "UH01A");
  add("URenal", "OPCS", "N01", "Default", "UN01A");
  add("URenal", "OPCS", "Q01", "Default", "UN02A");
  add("UNPCC", treatmentItem, "315", "Default", "UP315");
  add("UNPCC", treatmentItem, "316", "Female", "UP316");
  add("UNPCC", treatmentItem, "999", "Default", "UZ01Z", "UZ05");
  return data;
}

struct ExpectedError {
  std::string value;
  std::string index;
  ErrorMessage message;
};

struct RunCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> fields;
  TextList procedures;
  TextList unbundled;
  TextList proceduresAfter;
  bool result;
  const char* gatePos;  // null: not written
  std::vector<ExpectedError> errors = {};
  TextList procedureOld = {};
};

class UnbundledStepTest : public step_test::StepTest {
 protected:
  void Load(TestDataSet data) {
    StepTest::Load(std::move(data));
    ASSERT_TRUE(blanker_.Initialise(store_));
  }

  void RunCases(const UnbundledProcedureStep& step, const std::vector<RunCase>& cases) {
    for (const RunCase& c : cases) {
      SCOPED_TRACE(c.name);
      Episode record;
      for (const auto& field : c.fields) record.Field(field.first) = field.second;
      record.ArrayField("Procedure") = c.procedures;
      record.ArrayField("ProcedureOld") = c.procedures;
      EXPECT_EQ(step.Run(record), c.result);
      EXPECT_EQ(record.ArrayField("UnbundledTKB"), c.unbundled);
      EXPECT_EQ(record.ArrayField("Procedure"), c.proceduresAfter);
      TextList old = c.procedures;
      old.insert(old.end(), c.procedureOld.begin(), c.procedureOld.end());
      EXPECT_EQ(record.ArrayField("ProcedureOld"), old);
      EXPECT_EQ(record.FieldOrEmpty("GateTriggerField"), "Procedure");
      const std::string* gatePos = record.FindField("GateTriggerPos");
      if (c.gatePos == nullptr) {
        EXPECT_EQ(gatePos, nullptr);
      } else {
        ASSERT_NE(gatePos, nullptr);
        EXPECT_EQ(*gatePos, c.gatePos);
      }
      ASSERT_EQ(record.errors.size(), c.errors.size());
      for (size_t i = 0; i < c.errors.size(); ++i) {
        const GroupingError& error = record.errors[i];
        EXPECT_EQ(error.field, "Procedure");
        EXPECT_EQ(error.value, c.errors[i].value);
        EXPECT_EQ(error.index, c.errors[i].index);
        EXPECT_EQ(error.message, c.errors[i].message);
        EXPECT_EQ(error.section, ErrorSection::kEpisode);
      }
    }
  }

  CodeBlanker blanker_;
};

TEST_F(UnbundledStepTest, AdmittedCareRunsFirstGroupTreatmentThenSecondGroup) {
  Load(UnbundledData());
  UnbundledProcedureStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_, blanker_));
  // clang-format off
  const std::vector<RunCase> cases = {
      {"treatment check sits between the groups of the first procedure", {{"TRETSPEF", "315"}}, {"B01", "A01"}, {"UP315", "UT01B", "UA01A"}, {"", ""}, true, "1"},
      {"first-group match of the first procedure precedes the treatment TKB", {{"TRETSPEF", "315"}}, {"A01", "B01"}, {"UA01A", "UP315", "UT01B"}, {"", ""}, true, "1"},
      {"blank elements count as positions but are not tried", {{"TRETSPEF", "315"}}, {"", "A01", "K01"}, {"UA01A", "UP315"}, {"", "", "K01"}, true, "2"},
      {"a code blanked by the first group is missed by the second", {}, {"C01"}, {"UC01A"}, {""}, true, "0"},
      {"the first key of a group that matches wins", {}, {"A01"}, {"UA01A"}, {""}, true, "0"},
      {"entry rules read the episode", {{"SEX", "2"}}, {"C02"}, {"UC02F"}, {""}, true, "0"},
      {"entry rules that fail give nothing", {{"SEX", "1"}}, {"C02"}, {}, {"C02"}, true, "0"},
      {"treatment rules read the episode", {{"TRETSPEF", "316"}, {"SEX", "2"}}, {}, {"UP316"}, {}, true, nullptr},
      {"no procedures: only the treatment check", {{"TRETSPEF", "315"}}, {}, {"UP315"}, {}, true, nullptr},
      {"only blanks: the treatment check still runs once", {{"TRETSPEF", "315"}}, {"", ""}, {"UP315"}, {"", ""}, true, nullptr},
      {"treatment outcome UZ01Z ungroups without an error", {{"TRETSPEF", "999"}}, {}, {"UZ01Z"}, {}, false, nullptr},
      {"a code that several procedures trigger is appended for each", {}, {"C01", "C01"}, {"UC01A", "UC01A"}, {"", ""}, true, "1"},
      {"the trigger consumes the approach and site codes after it", {}, {"A01", "Y1", "", "Z1", "K01", "Z1"}, {"UA01A"}, {"", "", "", "", "K01", "Z1"}, true, "5"},
      {"codes the entry rules cover are consumed and not tried again", {}, {"P01", "Q01"}, {"UA02A"}, {"", ""}, true, "0"},
      {"the rules see the position of the code being tried", {}, {"K01", "P01", "Q01"}, {"UA02A"}, {"K01", "", ""}, true, "1"},
      {"a code found only in the second group", {}, {"Q01"}, {"UN02A"}, {""}, true, "0"},
      {"UZ05 in the first group records an invalid procedure", {}, {"N01", "D05"}, {"UN01A", "UZ01Z"}, {"", ""}, false, "1", {{"D05", "1", kInvalidProcedure}}},
      {"UZ06 in the first group records a poorly coded procedure", {}, {"D06"}, {"UZ01Z"}, {""}, false, "0", {{"D06", "0", kPoorlyCodedProcedure}}},
      {"another detail in the first group records nothing", {}, {"D07", "C01"}, {"UZ01Z", "UC01A"}, {"", ""}, false, "1"},
      {"UZ05 in the second group records nothing", {}, {"E05"}, {"UZ01Z"}, {""}, false, "0"},
      {"a triggering code with + is appended to ProcedureOld", {}, {"R+1", "K01"}, {"UR01A"}, {"", "K01"}, true, "1", {}, {"R+1"}},
  };
  // clang-format on
  RunCases(step, cases);
}

TEST_F(UnbundledStepTest, RehabilitationTkbCarriesTheDayCount) {
  Load(UnbundledData());
  UnbundledProcedureStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_, blanker_));
  // clang-format off
  const std::vector<RunCase> cases = {
      {"three days", {{"REHABILITATIONDAYS", "3"}}, {"H01"}, {"UH01A*3"}, {""}, true, "0"},
      {"the text as held", {{"REHABILITATIONDAYS", "03"}}, {"H01"}, {"UH01A*03"}, {""}, true, "0"},
      {"zero days count one", {{"REHABILITATIONDAYS", "0"}}, {"H01"}, {"UH01A*1"}, {""}, true, "0"},
      {"empty counts one", {{"REHABILITATIONDAYS", ""}}, {"H01"}, {"UH01A*1"}, {""}, true, "0"},
      {"absent counts one", {}, {"H01"}, {"UH01A*1"}, {""}, true, "0"},
      {"other keys carry no count", {{"REHABILITATIONDAYS", "3"}}, {"N01"}, {"UN01A"}, {""}, true, "0"},
  };
  // clang-format on
  RunCases(step, cases);
}

TEST_F(UnbundledStepTest, ConsultationsTryNineCategoriesInOneGroup) {
  Load(UnbundledData({"UNPCC"}));
  UnbundledProcedureStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_, blanker_, UnbundledKeys::Consultations()));
  // clang-format off
  const std::vector<RunCase> cases = {
      {"the first category that matches wins", {}, {"A01", "C01"}, {"UA01A", "UC01A"}, {"", ""}, true, "1"},
      {"no treatment check", {{"TRETSPEF", "315"}}, {"B01"}, {"UT01B"}, {""}, true, "0"},
      {"every category records the UZ05 error", {}, {"K01", "E05"}, {"UZ01Z"}, {"K01", ""}, false, "1", {{"E05", "1", kInvalidProcedure}}},
      {"rehabilitation count", {{"REHABILITATIONDAYS", "3"}}, {"H01"}, {"UH01A*3"}, {""}, true, "0"},
  };
  // clang-format on
  RunCases(step, cases);

  Episode record;
  EXPECT_TRUE(step.Run(record));
  EXPECT_EQ(record.FindField("TRETSPEF"), nullptr);
  ASSERT_NE(record.FindArrayField("Procedure"), nullptr);
}

TEST_F(UnbundledStepTest, UninitialisedStepDoesNothing) {
  Load(UnbundledData());
  UnbundledProcedureStep never;
  UnbundledProcedureStep failed;
  ASSERT_TRUE(failed.Initialise(engine_, store_, blanker_));
  ASSERT_FALSE(failed.Initialise(engine_, store_, blanker_, UnbundledKeys{{"Absent"}, "", {}}));
  UnbundledProcedureStep unbound;
  ASSERT_TRUE(unbound.Initialise(engine_, store_, blanker_));
  unbound.Unbind();
  for (const UnbundledProcedureStep* step : {&never, &failed, &unbound}) {
    Episode record;
    record.Field("TRETSPEF") = "315";
    record.ArrayField("Procedure") = {"A01"};
    EXPECT_FALSE(step->Run(record));
    EXPECT_EQ(record.ArrayField("Procedure"), TextList{"A01"});
    EXPECT_EQ(record.FindArrayField("UnbundledTKB"), nullptr);
    EXPECT_EQ(record.FindField("GateTriggerField"), nullptr);
  }
}

struct InitialiseCase {
  const char* name;
  std::set<std::string> omit;
  std::string treatmentItem;
  bool admittedCare;
  bool consultations;
};

TEST(UnbundledStepInitialiseTest, NeedsEveryKeyOfItsGroups) {
  const InitialiseCase cases[] = {
      {"complete", {}, "TRETSPEF", true, true},
      {"no treatment key: no treatment check", {"UNPCC"}, "TRETSPEF", true, true},
      {"treatment key without its item", {}, "OPCS", false, true},
      {"first key of the first group", {"Uassess"}, "TRETSPEF", false, false},
      {"last key of the first group", {"URad"}, "TRETSPEF", false, false},
      {"first key of the second group", {"URadiot1"}, "TRETSPEF", false, false},
      {"last key of the second group", {"URenal"}, "TRETSPEF", false, false},
  };
  for (const InitialiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceDataStore store;
    ASSERT_TRUE(UnbundledData(c.omit, c.treatmentItem).LoadInto(&store));
    RuleEngine engine;
    CodeBlanker blanker;
    ASSERT_TRUE(engine.Initialise(store));
    ASSERT_TRUE(blanker.Initialise(store));
    UnbundledProcedureStep step;
    EXPECT_EQ(step.Initialise(engine, store, blanker), c.admittedCare);
    Episode record;
    record.Field("TRETSPEF") = "315";
    EXPECT_EQ(step.Run(record), c.admittedCare);
    if (c.admittedCare) {
      TextList expected;
      if (c.omit.count("UNPCC") == 0) expected.push_back("UP315");
      EXPECT_EQ(record.ArrayField("UnbundledTKB"), expected);
    }
    EXPECT_EQ(step.Initialise(engine, store, blanker, UnbundledKeys::Consultations()),
              c.consultations);
  }
}

}  // namespace
}  // namespace tkb
