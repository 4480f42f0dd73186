#include "rules/rule_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/rule_cases.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using rule_test::AddCaseRules;
using rule_test::CaseRuleName;
using rule_test::ListRows;
using rule_test::QualifierData;

Episode MakeEpisode(const FieldMap& fields, const ArrayFieldMap& arrays) {
  Episode episode;
  for (const auto& [name, value] : fields) episode.SetField(name, value);
  for (const auto& [name, list] : arrays) episode.ArrayField(name) = list;
  return episode;
}

// "Z1" and "S2" are approach codes, "W1" a site code; every other code is not a qualifier.
void AddQualifierLists(TestDataSet* data) {
  data->List("Approach", "Z1", 0).List("Approach", "S2", 0).List("Site", "W1", 0);
}

// One rule, its list and an episode; the rule is evaluated alone in both modes.
struct RuleCase {
  const char* label;
  const char* function;
  const char* item;
  const char* first;
  const char* last;
  const char* threshold;
  ListRows list;
  FieldMap fields;
  ArrayFieldMap arrays;
  bool normal;  // result with dgvpMode false
  bool dgvp;    // result with dgvpMode true
};

const FieldMap kNoFields;
const ArrayFieldMap kNoArrays;
const FieldMap kGateAtFirst = {{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0"}};

// clang-format off
std::vector<RuleCase> RuleFunctionCases() {
  return {
      // DataItemInList
      {"single item in list", "DataItemInList", "AEPatGroup", "1", "1", "", {{"01", "1"}}, {{"AEPatGroup", "01"}}, kNoArrays, true, true},
      {"single item not in list", "DataItemInList", "AEPatGroup", "1", "1", "", {{"01", "1"}}, {{"AEPatGroup", "02"}}, kNoArrays, false, false},
      {"absent single item is not read as empty", "DataItemInList", "AEPatGroup", "1", "1", "", {{"", "1"}}, kNoFields, kNoArrays, false, false},
      {"item outside the type table", "DataItemInList", "NoSuchItem", "1", "1", "", {{"01", "1"}}, {{"NoSuchItem", "01"}}, {{"NoSuchItem", {"01"}}}, false, false},
      // A list under a name outside the vocabulary is kept by name, and read by the rules that
      // read any list whatever its type.
      {"summed list outside the type table", "SumListValues", "NoSuchItem", "1", "9", "3", {{"01", "2"}, {"02", "1"}}, kNoFields, {{"NoSuchItem", {"01", "02"}}}, true, true},
      {"array item held as a single text", "DataItemInList", "Diagnosis", "1", "1", "", {{"D1", "1"}}, {{"Diagnosis", "D1"}}, kNoArrays, false, false},
      {"absent array", "DataItemInList", "Diagnosis", "1", "9", "", {{"D1", "1"}}, kNoFields, kNoArrays, false, false},
      {"only the second diagnosis tested, listed", "DataItemInList", "Diagnosis", "2", "2", "", {{"D2", "1"}}, kNoFields, {{"Diagnosis", {"D1", "D2", "D3"}}}, true, true},
      {"only the second diagnosis tested, unlisted", "DataItemInList", "Diagnosis", "2", "2", "", {{"D1", "1"}, {"D3", "1"}}, kNoFields, {{"Diagnosis", {"D1", "D2", "D3"}}}, false, false},
      {"first after last", "DataItemInList", "Diagnosis", "3", "2", "", {{"D2", "1"}, {"D3", "1"}}, kNoFields, {{"Diagnosis", {"D1", "D2", "D3"}}}, false, false},
      {"range beyond the array", "DataItemInList", "Diagnosis", "4", "9", "", {{"D3", "1"}}, kNoFields, {{"Diagnosis", {"D1", "D2", "D3"}}}, false, false},
      {"first below one starts at the first", "DataItemInList", "Diagnosis", "-5", "1", "", {{"D1", "1"}}, kNoFields, {{"Diagnosis", {"D1", "D2"}}}, true, true},
      {"last below one selects nothing", "DataItemInList", "Diagnosis", "1", "-1", "", {{"D1", "1"}}, kNoFields, {{"Diagnosis", {"D1"}}}, false, false},
      {"huge last stops at the end", "DataItemInList", "Diagnosis", "2", "2147483647", "", {{"D2", "1"}}, kNoFields, {{"Diagnosis", {"D1", "D2"}}}, true, true},
      {"DGVP alone listed", "DataItemInList", "Procedure", "1", "2", "", {{"A", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A", "B"}}}, true, false},
      {"DGVP and another listed", "DataItemInList", "Procedure", "1", "2", "", {{"A", "1"}, {"B", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A", "B"}}}, true, true},
      {"another listed, DGVP not", "DataItemInList", "Procedure", "1", "2", "", {{"B", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A", "B"}}}, true, true},
      {"DGVP listed twice counts", "DataItemInList", "Procedure", "1", "2", "", {{"A", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A", "A"}}}, true, true},
      {"only the first listed may be the DGVP", "DataItemInList", "Procedure", "1", "2", "", {{"A", "1"}, {"B", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"B", "A"}}}, true, true},
      {"an unlisted element does not spend the DGVP skip", "DataItemInList", "Procedure", "1", "2", "", {{"A", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"Q", "A"}}}, true, false},
      {"DGVP compared byte for byte", "DataItemInList", "Procedure", "1", "1", "", {{"A", "1"}}, {{"DGVP", "A "}}, {{"Procedure", {"A"}}}, true, true},
      {"DGVP absent", "DataItemInList", "Procedure", "1", "1", "", {{"A", "1"}}, kNoFields, {{"Procedure", {"A"}}}, true, true},
      {"DGVP skip on ProcedureOld", "DataItemInList", "ProcedureOld", "1", "1", "", {{"A", "1"}}, {{"DGVP", "A"}}, {{"ProcedureOld", {"A"}}}, true, false},
      {"no DGVP skip on diagnoses", "DataItemInList", "Diagnosis", "1", "1", "", {{"A", "1"}}, {{"DGVP", "A"}}, {{"Diagnosis", {"A"}}}, true, true},

      // NestedDataItemInList: "P" is the base code, "S2" and "Z1" approach codes.
      {"base and qualifier", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"S2", "2"}}, kNoFields, {{"Procedure", {"P", "S2"}}}, true, true},
      {"non-qualifier ends the run", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"S2", "2"}}, kNoFields, {{"Procedure", {"P", "Q", "S2"}}}, false, false},
      {"run after a non-qualifier", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"S2", "2"}}, kNoFields, {{"Procedure", {"Q", "P", "S2"}}}, true, true},
      {"threshold reached before the repeat", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"S2", "2"}}, kNoFields, {{"Procedure", {"P", "S2", "S2"}}}, true, true},
      {"repeated value restarts the search", "NestedDataItemInList", "Procedure", "1", "9", "3", {{"P", "1"}, {"S2", "2"}, {"Z1", "3"}}, kNoFields, {{"Procedure", {"P", "S2", "S2", "Z1"}}}, false, false},
      {"blank and unlisted qualifiers keep the run", "NestedDataItemInList", "Procedure", "1", "9", "3", {{"P", "1"}, {"S2", "2"}, {"Z1", "3"}}, kNoFields, {{"Procedure", {"P", "S2", "", "W1", "Z1"}}}, true, true},
      {"value above the threshold does not count", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"Z1", "3"}}, kNoFields, {{"Procedure", {"P", "Z1"}}}, false, false},
      {"qualifier beyond last", "NestedDataItemInList", "Procedure", "1", "1", "2", {{"P", "1"}, {"S2", "2"}}, kNoFields, {{"Procedure", {"P", "S2"}}}, false, false},
      {"threshold zero holds at the first element", "NestedDataItemInList", "Procedure", "1", "9", "0", {{"P", "1"}}, kNoFields, {{"Procedure", {"Q"}}}, true, true},
      {"threshold zero with nothing in range", "NestedDataItemInList", "Procedure", "3", "9", "0", {{"P", "1"}}, kNoFields, {{"Procedure", {"Q"}}}, false, false},
      {"nesting on an absent array", "NestedDataItemInList", "Procedure", "1", "9", "0", {{"P", "1"}}, kNoFields, kNoArrays, false, false},
      {"DGVP passed over as base code", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"S2", "2"}}, {{"DGVP", "P"}}, {{"Procedure", {"P", "S2"}}}, true, false},
      {"DGVP passed over as base code of any item", "NestedDataItemInList", "Diagnosis", "1", "9", "2", {{"P", "1"}, {"S2", "2"}}, {{"DGVP", "P"}}, {{"Diagnosis", {"P", "S2"}}}, true, false},
      {"DGVP passed over only once", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"S2", "2"}}, {{"DGVP", "P"}}, {{"Procedure", {"P", "P", "S2"}}}, true, true},
      {"a passed-over DGVP skips the threshold test", "NestedDataItemInList", "Procedure", "1", "9", "0", {{"P", "1"}}, {{"DGVP", "P"}}, {{"Procedure", {"P"}}}, true, false},
      {"DGVP that ends a run is not passed over", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"B", "1"}, {"P", "1"}, {"S2", "2"}}, {{"DGVP", "P"}}, {{"Procedure", {"B", "P", "S2"}}}, true, true},

      // SumListValues and SumDistinctValues: A = 2, B = 3.
      {"sum counts repeats", "SumListValues", "Procedure", "1", "3", "7", {{"A", "2"}, {"B", "3"}}, kNoFields, {{"Procedure", {"A", "A", "B"}}}, true, true},
      {"sum below threshold", "SumListValues", "Procedure", "1", "3", "8", {{"A", "2"}, {"B", "3"}}, kNoFields, {{"Procedure", {"A", "A", "B"}}}, false, false},
      {"sum within positions", "SumListValues", "Procedure", "2", "3", "6", {{"A", "2"}, {"B", "3"}}, kNoFields, {{"Procedure", {"A", "A", "B"}}}, false, false},
      {"distinct sum at threshold", "SumDistinctValues", "Procedure", "1", "3", "5", {{"A", "2"}, {"B", "3"}}, kNoFields, {{"Procedure", {"A", "A", "B"}}}, true, true},
      {"distinct sum counts a text once", "SumDistinctValues", "Procedure", "1", "3", "6", {{"A", "2"}, {"B", "3"}}, kNoFields, {{"Procedure", {"A", "A", "B"}}}, false, false},
      {"sum of nothing reaches zero", "SumListValues", "Procedure", "1", "3", "0", {{"A", "2"}}, kNoFields, {{"Procedure", {"Q"}}}, true, true},
      {"sum needs the array", "SumListValues", "Procedure", "1", "3", "0", {{"A", "2"}}, kNoFields, kNoArrays, false, false},
      {"sum ignores the kind", "SumDistinctValues", "Working", "1", "3", "2", {{"A", "2"}}, kNoFields, {{"Working", {"A"}}}, true, true},
      {"non-numeric value sums as minus one", "SumListValues", "Procedure", "1", "3", "-2", {{"A", "x"}}, kNoFields, {{"Procedure", {"A", "A"}}}, true, true},
      {"minus one values lower the sum", "SumListValues", "Procedure", "1", "3", "-1", {{"A", "x"}}, kNoFields, {{"Procedure", {"A", "A"}}}, false, false},

      // RelDataItemInList: the trigger is "X" at position 0 unless the fields say otherwise.
      {"listed non-qualifier after the trigger", "RelDataItemInList", "Procedure", "", "", "", {{"Y", "1"}}, kGateAtFirst, {{"Procedure", {"X", "Z1", "", "Y"}}}, false, false},
      {"listed qualifier after the trigger", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, kGateAtFirst, {{"Procedure", {"X", "Z1", "", "Y"}}}, true, true},
      {"listed site code after blanks", "RelDataItemInList", "Procedure", "", "", "", {{"W1", "1"}}, kGateAtFirst, {{"Procedure", {"X", "", "", "W1"}}}, true, true},
      {"codes before the trigger do not count", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, {{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "1"}}, {{"Procedure", {"Z1", "X"}}}, false, false},
      {"trigger in another item", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, {{"GateTriggerField", "Diagnosis"}, {"GateTriggerPos", "0"}}, {{"Procedure", {"X", "Z1"}}}, false, false},
      {"negative trigger position", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, {{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "-1"}}, {{"Procedure", {"Z1"}}}, false, false},
      {"related codes need an array item", "RelDataItemInList", "Working", "", "", "", {{"Z1", "1"}}, {{"GateTriggerField", "Working"}, {"GateTriggerPos", "0"}}, {{"Working", {"X", "Z1"}}}, false, false},

      // NextDataItemInList
      {"next code listed", "NextDataItemInList", "Procedure", "", "", "", {{"Y", "1"}}, kGateAtFirst, {{"Procedure", {"X", "Y"}}}, true, true},
      {"no element after the trigger", "NextDataItemInList", "Procedure", "", "", "", {{"Y", "1"}}, {{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "1"}}, {{"Procedure", {"X", "Y"}}}, false, false},
      {"only the next code counts", "NextDataItemInList", "Procedure", "", "", "", {{"Y", "1"}}, kGateAtFirst, {{"Procedure", {"X", "Z1", "Y"}}}, false, false},
      {"trigger position far beyond the array", "NextDataItemInList", "Procedure", "", "", "", {{"Y", "1"}}, {{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "2147483647"}}, {{"Procedure", {"X", "Y"}}}, false, false},
      {"negative position does not reach the first", "NextDataItemInList", "Procedure", "", "", "", {{"X", "1"}}, {{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "-1"}}, {{"Procedure", {"X", "Y"}}}, false, false},

      // AllDataItemInList
      {"found through the old codes", "AllDataItemInList", "Procedure", "1", "2", "", {{"A", "1"}}, kNoFields, {{"Procedure", {"C"}}, {"ProcedureOld", {"A", "C"}}}, true, true},
      {"neither current nor old codes", "AllDataItemInList", "Procedure", "1", "2", "", {{"A", "1"}}, kNoFields, {{"Procedure", {"C"}}, {"ProcedureOld", {"B", "C"}}}, false, false},
      {"old codes alone are not enough", "AllDataItemInList", "Procedure", "1", "2", "", {{"A", "1"}}, kNoFields, {{"ProcedureOld", {"A"}}}, false, false},
      {"single item as DataItemInList", "AllDataItemInList", "AEPatGroup", "1", "1", "", {{"01", "1"}}, {{"AEPatGroup", "01"}}, kNoArrays, true, true},
      {"DGVP passed over in both arrays", "AllDataItemInList", "Procedure", "1", "2", "", {{"A", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A"}}, {"ProcedureOld", {"A"}}}, true, false},
      {"second old code counts beside the DGVP", "AllDataItemInList", "Procedure", "1", "2", "", {{"A", "1"}, {"B", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A"}}, {"ProcedureOld", {"A", "B"}}}, true, true},

      // Functions without a test of their own.
      {"True", "True", "", "", "", "", {{"A", "1"}}, kNoFields, kNoArrays, true, true},
      {"DGVPInList", "DGVPInList", "Procedure", "1", "9", "", {{"A", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A"}}}, false, false},
      {"NestedDGVPInList", "NestedDGVPInList", "Procedure", "1", "9", "0", {{"A", "1"}}, {{"DGVP", "A"}}, {{"Procedure", {"A"}}}, false, false},
  };
}
// clang-format on

TEST(RuleEngineTest, RuleFunctionsInBothModes) {
  const std::vector<RuleCase> cases = RuleFunctionCases();
  TestDataSet data;
  AddQualifierLists(&data);
  AddCaseRules(cases, "R", &data);
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  RuleEngine engine;
  ASSERT_TRUE(engine.Initialise(store));

  for (size_t i = 0; i < cases.size(); ++i) {
    const RuleCase& c = cases[i];
    SCOPED_TRACE(c.label);
    const RuleList* rules = store.FindRuleList(CaseRuleName("R", i));
    ASSERT_NE(rules, nullptr);
    Episode normal = MakeEpisode(c.fields, c.arrays);
    EXPECT_EQ(engine.Evaluate(normal, rules, false), c.normal) << "normal mode";
    Episode dgvp = MakeEpisode(c.fields, c.arrays);
    EXPECT_EQ(engine.Evaluate(dgvp, rules, true), c.dgvp) << "DGVP mode";
    // Evaluation never touches the data it tests.
    EXPECT_EQ(normal.Lists(), c.arrays);
    EXPECT_EQ(dgvp.Lists(), c.arrays);
  }
}

// The loader leaves the list of a file's first rules none when their list column is empty.
TEST(RuleEngineTest, ListReadingRuleWithoutListIsFalse) {
  const char* const functions[] = {"DataItemInList",    "NestedDataItemInList", "SumListValues",
                                   "SumDistinctValues", "RelDataItemInList",    "AllDataItemInList",
                                   "NextDataItemInList"};
  TestDataSet data;
  for (const char* function : functions)
    data.Rule(function, function, "Procedure", "1", "9", "0", "");
  data.Rule("True", "True", "Procedure", "1", "9", "0", "");
  AddQualifierLists(&data);
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  RuleEngine engine;
  ASSERT_TRUE(engine.Initialise(store));
  for (const char* function : functions) {
    SCOPED_TRACE(function);
    const RuleList* rules = store.FindRuleList(function);
    ASSERT_NE(rules, nullptr);
    ASSERT_EQ((*rules)[0].list, nullptr);
    // Threshold 0 sums and nestings would hold over any list; without one they do not.
    Episode episode = MakeEpisode(kGateAtFirst, {{"Procedure", {"", "", ""}}});
    EXPECT_FALSE(engine.Evaluate(episode, rules, false));
    EXPECT_FALSE(engine.Evaluate(episode, rules, true));
  }
  Episode episode;
  EXPECT_TRUE(engine.Evaluate(episode, store.FindRuleList("True"), false));
}

class RuleListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddQualifierLists(&data_);
    data_.List("LA", "A", 1).List("LB", "B", 1).List("LY", "Y", 1);
    data_.Rule("HasA", "DataItemInList", "Procedure", "1", "9", "", "LA");
    data_.Rule("HasB", "DataItemInList", "Procedure", "1", "9", "", "LB");
    data_.Rule("AandB", "DataItemInList", "Procedure", "1", "9", "", "LA");
    data_.Rule("AandB", "True", "", "", "", "", "");
    data_.Rule("AandB", "DataItemInList", "Procedure", "1", "9", "", "LB");
    // The second rule throws when reached: "GateTriggerPos" holds no number.
    data_.Rule("BThenNext", "DataItemInList", "Procedure", "1", "9", "", "LB");
    data_.Rule("BThenNext", "NextDataItemInList", "Procedure", "", "", "", "LY");
    data_.Rule("Next", "NextDataItemInList", "Procedure", "", "", "", "LY");
    data_.Rule("Always", "True", "", "", "", "", "");
    // Groups of trigger "T": gate HasA (entries HasB, Always), gate HasB (entry Always) and
    // again gate HasA (entry Always).
    data_.Trigger("K", "OPCS", "T", "HasB", "first-gate-B", "HasA", "d1");
    data_.Trigger("K", "OPCS", "T", "Always", "first-gate-always", "HasA", "d2");
    data_.Trigger("K", "OPCS", "T", "Always", "second-gate", "HasB", "d3");
    data_.Trigger("K", "OPCS", "T", "Always", "third-gate", "HasA", "d4");
    data_.Trigger("K", "OPCS", "U", "HasB", "only", "HasA", "d5");
    // Trigger "W": a gate HasA whose one entry needs B, then a group that always matches.
    data_.Trigger("K", "OPCS", "W", "HasB", "w-first", "HasA", "");
    data_.Trigger("K", "OPCS", "W", "Always", "w-later", "Always", "");
    ASSERT_TRUE(data_.LoadInto(&store_));
    ASSERT_TRUE(engine_.Initialise(store_));
  }

  const RuleList* Rules(const char* name) const { return store_.FindRuleList(name); }
  const TriggerGroupList* Groups(const char* value) const {
    return FindGroups(store_.FindTriggerTable("K", "OPCS"), value);
  }

  TestDataSet data_;
  ReferenceDataStore store_;
  RuleEngine engine_;
};

TEST_F(RuleListTest, EvaluateIsTheAndOfTheRules) {
  const struct {
    const char* rules;
    TextList procedures;
    bool expected;
  } cases[] = {
      {"AandB", {"A", "B"}, true},
      {"AandB", {"A"}, false},
      {"AandB", {"B"}, false},
      {"HasA", {"Q", "A"}, true},
      // The first failing rule ends the evaluation before the throwing rule is reached.
      {"BThenNext", {"A"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    Episode episode = MakeEpisode({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "x"}},
                                  {{"Procedure", c.procedures}});
    EXPECT_EQ(engine_.Evaluate(episode, Rules(c.rules), false), c.expected);
  }
  Episode episode;
  EXPECT_FALSE(engine_.Evaluate(episode, nullptr, false));
  const RuleList empty;
  EXPECT_TRUE(engine_.Evaluate(episode, &empty, false));
}

TEST_F(RuleListTest, NonNumericTriggerPositionThrows) {
  const char* const positions[] = {"", "x", "-"};
  for (const char* position : positions) {
    SCOPED_TRACE(position);
    Episode episode = MakeEpisode({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", position}},
                                  {{"Procedure", {"B", "Y"}}});
    EXPECT_THROW(engine_.Evaluate(episode, Rules("BThenNext"), false), std::invalid_argument);
  }
  Episode beyond =
      MakeEpisode({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "9999999999"}},
                  {{"Procedure", {"B", "Y"}}});
  EXPECT_THROW(engine_.Evaluate(beyond, Rules("Next"), false), std::out_of_range);
  // Trailing text after the number is ignored.
  Episode trailing = MakeEpisode({{"GateTriggerField", "Procedure"}, {"GateTriggerPos", "0 "}},
                                 {{"Procedure", {"B", "Y"}}});
  EXPECT_TRUE(engine_.Evaluate(trailing, Rules("Next"), false));
  // Not read at all while the trigger lies in another item.
  Episode elsewhere = MakeEpisode({{"GateTriggerField", "Diagnosis"}, {"GateTriggerPos", "x"}},
                                  {{"Procedure", {"B", "Y"}}});
  EXPECT_FALSE(engine_.Evaluate(elsewhere, Rules("Next"), false));
}

TEST_F(RuleListTest, ReadingControlItemsCreatesThemEmpty) {
  Episode episode = MakeEpisode(kNoFields, {{"Procedure", {"B", "Y"}}});
  EXPECT_FALSE(engine_.Evaluate(episode, Rules("Next"), false));
  EXPECT_EQ(episode.Texts(), (FieldMap{{"GateTriggerField", ""}}));

  // DGVP is read only in DGVP mode, for a procedure rule that meets a listed code.
  Episode normal = MakeEpisode(kNoFields, {{"Procedure", {"A"}}});
  EXPECT_TRUE(engine_.Evaluate(normal, Rules("HasA"), false));
  EXPECT_TRUE(normal.Texts().empty());
  Episode dgvp = MakeEpisode(kNoFields, {{"Procedure", {"A"}}});
  EXPECT_TRUE(engine_.Evaluate(dgvp, Rules("HasA"), true));
  EXPECT_EQ(dgvp.Texts(), (FieldMap{{"DGVP", ""}}));
}

TEST_F(RuleListTest, FindTriggerTakesTheFirstHoldingEntryOfAHoldingGroup) {
  const struct {
    const char* label;
    const char* value;
    TextList procedures;
    const char* result;  // null: no match
  } cases[] = {
      {"first entry of the first group", "T", {"A", "B"}, "first-gate-B"},
      {"next entry of the first group", "T", {"A"}, "first-gate-always"},
      {"first gate fails", "T", {"B"}, "second-gate"},
      {"no gate holds", "T", {"Q"}, nullptr},
      {"gate holds but no entry, later group matches", "W", {"A"}, "w-later"},
      {"gate holds but no entry, no later group", "U", {"A"}, nullptr},
      {"unknown trigger value", "V", {"A", "B"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Episode episode = MakeEpisode(kNoFields, {{"Procedure", c.procedures}});
    TriggerMatch match;
    match.group = &Groups("T")->front();
    match.entry = &match.group->entries.front();
    const TriggerGroupList* groups = Groups(c.value);
    ASSERT_EQ(engine_.FindTrigger(episode, groups, false, &match), c.result != nullptr);
    if (c.result == nullptr) {
      EXPECT_EQ(match.group, nullptr);
      EXPECT_EQ(match.entry, nullptr);
      continue;
    }
    ASSERT_NE(match.entry, nullptr);
    EXPECT_EQ(match.entry->result, c.result);
    // The group is the one holding the entry.
    ASSERT_NE(match.group, nullptr);
    EXPECT_GE(match.entry, match.group->entries.data());
    EXPECT_LT(match.entry, match.group->entries.data() + match.group->entries.size());
  }
}

TEST_F(RuleListTest, FindTriggerPassesTheModeToEveryEvaluation) {
  // "A" is the dominant procedure: in DGVP mode it opens no "HasA" gate.
  const FieldMap dgvp = {{"DGVP", "A"}};
  TriggerMatch match;
  Episode normal = MakeEpisode(dgvp, {{"Procedure", {"A", "B"}}});
  ASSERT_TRUE(engine_.FindTrigger(normal, Groups("T"), false, &match));
  EXPECT_EQ(match.entry->result, "first-gate-B");
  Episode dgvpMode = MakeEpisode(dgvp, {{"Procedure", {"A", "B"}}});
  ASSERT_TRUE(engine_.FindTrigger(dgvpMode, Groups("T"), true, &match));
  EXPECT_EQ(match.entry->result, "second-gate");
}

TEST(RuleEngineInitialiseTest, NeedsApproachAndSite) {
  const struct {
    bool approach;
    bool site;
  } cases[] = {{true, true}, {true, false}, {true, true}, {false, true}, {false, false}};
  // One engine throughout: a failed initialisation after a good one leaves no lists behind.
  RuleEngine engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "approach " << c.approach << " site " << c.site);
    ReferenceDataStore store;
    ASSERT_TRUE(QualifierData(c.approach, c.site, "Z1", "W1").LoadInto(&store));
    EXPECT_EQ(engine.Initialise(store), c.approach && c.site);
    EXPECT_EQ(engine.IsQualifier("Z1"), c.approach && c.site);
  }
}

TEST(RuleEngineInitialiseTest, QualifiersAreBlankApproachAndSiteCodes) {
  TestDataSet data;
  AddQualifierLists(&data);
  data.List("Other", "Q", 0);
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  RuleEngine engine;
  EXPECT_TRUE(engine.IsQualifier(""));
  EXPECT_FALSE(engine.IsQualifier("Z1"));  // not initialised: no lists yet
  ASSERT_TRUE(engine.Initialise(store));
  const struct {
    const char* code;
    bool qualifier;
  } cases[] = {{"", true}, {"Z1", true}, {"W1", true}, {"Q", false}, {"z1", false}, {"Z1 ", false}};
  for (const auto& c : cases) EXPECT_EQ(engine.IsQualifier(c.code), c.qualifier) << c.code;
}

}  // namespace
}  // namespace tkb
