#include "rules/code_delete_logic.h"

#include <gtest/gtest.h>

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
using Positions = std::vector<size_t>;

// "P", "Q", "R" are ordinary procedure codes; "Y1" is an approach code and "Z1" a site code.
void AddQualifierLists(TestDataSet* data) { data->List("Approach", "Y1", 0).List("Site", "Z1", 0); }

Positions MarkedPositions(const MarkSet& marks) {
  Positions positions;
  for (size_t i = marks.find_first(); i != MarkSet::npos; i = marks.find_next(i)) {
    positions.push_back(i);
  }
  return positions;
}

struct MarkCase {
  const char* label;
  const char* function;
  const char* item;
  const char* first;
  const char* last;
  const char* threshold;
  ListRows list;
  int position;
  TextList procedures;
  bool forTrigger;
  Positions marked;
};

// clang-format off
std::vector<MarkCase> MarkCases() {
  return {
      // DataItemInList
      {"listed code and its qualifiers for a trigger", "DataItemInList", "Procedure", "1", "9", "", {{"Q", "1"}}, 0, {"P", "Q", "Y1", "R", "Q"}, true, {1, 2}},
      {"every listed code otherwise", "DataItemInList", "Procedure", "1", "9", "", {{"Q", "1"}}, 0, {"P", "Q", "Y1", "R", "Q"}, false, {1, 4}},
      {"qualifiers of a run reach beyond last", "DataItemInList", "Procedure", "1", "2", "", {{"Q", "1"}}, 0, {"P", "Q", "Y1", "Z1", "R"}, true, {1, 2, 3}},
      {"listed codes only within the positions", "DataItemInList", "Procedure", "3", "9", "", {{"Q", "1"}}, 0, {"Q", "P", "Q"}, false, {2}},
      {"listed codes after last are not marked", "DataItemInList", "Procedure", "1", "2", "", {{"Q", "1"}}, 0, {"Q", "P", "Q"}, false, {0}},
      {"a listed qualifier opens no run", "DataItemInList", "Procedure", "1", "9", "", {{"Y1", "1"}}, 0, {"Y1", "Z1", "P"}, true, {0}},
      {"a blank ends the run", "DataItemInList", "Procedure", "1", "9", "", {{"Q", "1"}}, 0, {"Q", "", "Y1"}, true, {0}},
      {"rules on other items mark nothing", "DataItemInList", "Diagnosis", "1", "9", "", {{"Q", "1"}}, 0, {"Q", "Q"}, false, {}},
      {"item names are exact", "DataItemInList", "ProcedureOld", "1", "9", "", {{"Q", "1"}}, 0, {"Q", "Q"}, false, {}},

      // NestedDataItemInList: "P" is the base code, "Y1" its qualifier at level 2.
      {"run cleared by a later code", "NestedDataItemInList", "Procedure", "1", "9", "3", {{"P", "1"}, {"Y1", "2"}}, 0, {"P", "Y1", "Q"}, false, {}},
      {"run kept to the end", "NestedDataItemInList", "Procedure", "1", "9", "3", {{"P", "1"}, {"Y1", "2"}}, 0, {"Q", "P", "Y1"}, false, {1, 2}},
      {"unlisted qualifier marked only for a trigger", "NestedDataItemInList", "Procedure", "1", "9", "3", {{"P", "1"}, {"Y1", "2"}}, 0, {"P", "Y1", "Z1"}, false, {0, 1}},
      {"every qualifier of the run for a trigger", "NestedDataItemInList", "Procedure", "1", "9", "3", {{"P", "1"}, {"Y1", "2"}}, 0, {"P", "Y1", "Z1"}, true, {0, 1, 2}},
      {"threshold one stops after the base code", "NestedDataItemInList", "Procedure", "1", "9", "1", {{"P", "1"}, {"Y1", "2"}}, 0, {"P", "Y1", "Q"}, true, {0}},
      {"threshold two, the level reached, does not stop the scan", "NestedDataItemInList", "Procedure", "1", "9", "2", {{"P", "1"}, {"Y1", "2"}}, 0, {"P", "Y1", "Q"}, true, {}},
      {"code after last does not clear the run", "NestedDataItemInList", "Procedure", "1", "2", "3", {{"P", "1"}, {"Y1", "2"}}, 0, {"P", "Y1", "Q"}, false, {0, 1}},
      {"positions before first are not scanned", "NestedDataItemInList", "Procedure", "2", "9", "3", {{"P", "1"}, {"Y1", "2"}}, 0, {"P", "P", "Y1"}, false, {1, 2}},

      // RelDataItemInList from the trigger at the given position.
      {"listed qualifier after the trigger", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, 0, {"P", "Y1", "Z1", "Q"}, false, {2}},
      {"first qualifier for a trigger", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, 0, {"P", "Y1", "Z1", "Q"}, true, {1}},
      {"a non-qualifier ends the scan", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, 0, {"P", "Q", "Z1"}, true, {}},
      {"a blank is no qualifier here", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, 0, {"P", "", "Z1"}, false, {}},
      {"codes before the trigger are not scanned", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, 1, {"Z1", "P"}, true, {}},
      {"negative position", "RelDataItemInList", "Procedure", "", "", "", {{"Z1", "1"}}, -1, {"Z1", "P"}, true, {}},

      // NextDataItemInList
      {"listed next code", "NextDataItemInList", "Procedure", "", "", "", {{"Q", "1"}}, 0, {"P", "Q", "R"}, false, {1}},
      {"unlisted next code", "NextDataItemInList", "Procedure", "", "", "", {{"R", "1"}}, 0, {"P", "Q", "R"}, false, {}},
      {"any next code for a trigger", "NextDataItemInList", "Procedure", "", "", "", {{"R", "1"}}, 0, {"P", "Q", "R"}, true, {1}},
      {"nothing after the last code", "NextDataItemInList", "Procedure", "", "", "", {{"R", "1"}}, 2, {"P", "Q", "R"}, true, {}},
      {"position beyond the array", "NextDataItemInList", "Procedure", "", "", "", {{"R", "1"}}, 7, {"P", "Q", "R"}, true, {}},
      {"position before the array", "NextDataItemInList", "Procedure", "", "", "", {{"P", "1"}}, -1, {"P", "Q"}, true, {}},

      // Functions that cover no codes.
      {"AllDataItemInList", "AllDataItemInList", "Procedure", "1", "9", "", {{"Q", "1"}}, 0, {"P", "Q"}, true, {}},
      {"SumListValues", "SumListValues", "Procedure", "1", "9", "0", {{"Q", "1"}}, 0, {"P", "Q"}, true, {}},
      {"SumDistinctValues", "SumDistinctValues", "Procedure", "1", "9", "0", {{"Q", "1"}}, 0, {"P", "Q"}, true, {}},
      {"True", "True", "Procedure", "1", "9", "", {{"Q", "1"}}, 0, {"P", "Q"}, true, {}},
      {"DGVPInList", "DGVPInList", "Procedure", "1", "9", "", {{"Q", "1"}}, 0, {"P", "Q"}, true, {}},
  };
}
// clang-format on

TEST(CodeBlankerTest, MarkRuleCodes) {
  const std::vector<MarkCase> cases = MarkCases();
  TestDataSet data;
  AddQualifierLists(&data);
  AddCaseRules(cases, "M", &data);
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  CodeBlanker blanker;
  ASSERT_TRUE(blanker.Initialise(store));
  for (size_t i = 0; i < cases.size(); ++i) {
    const MarkCase& c = cases[i];
    SCOPED_TRACE(c.label);
    MarkSet marks(c.procedures.size());
    blanker.MarkRuleCodes(c.position, store.FindRuleList(CaseRuleName("M", i)), c.procedures,
                          &marks, c.forTrigger);
    EXPECT_EQ(MarkedPositions(marks), c.marked);
  }
}

class BlankingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddQualifierLists(&data_);
    data_.List("LQ", "Q", 1).List("LR", "R", 1).List("LD", "D", 1);
    data_.Rule("Always", "True", "", "", "", "", "");
    data_.Rule("DiagnosisOnly", "DataItemInList", "Diagnosis", "1", "9", "", "LD");
    data_.Rule("ListedQ", "DataItemInList", "Procedure", "1", "9", "", "LQ");
    data_.Rule("NextR", "NextDataItemInList", "Procedure", "", "", "", "LR");
    data_.Rule("NextQ", "NextDataItemInList", "Procedure", "", "", "", "LQ");
    data_.Rule("RelZ1", "RelDataItemInList", "Procedure", "", "", "", "LZ");
    data_.List("LZ", "Z1", 1).List("LL", "L", 1).List("LK", "K", 1);
    data_.Rule("ListedL", "DataItemInList", "Procedure", "1", "9", "", "LL");
    data_.Rule("ListedK", "DataItemInList", "Procedure", "1", "9", "", "LK");
    // Trigger matches for BlankTriggerCodes: value -> (gate, entry rules).
    data_.Trigger("B", "OPCS", "none", "DiagnosisOnly", "x", "Always", "");
    data_.Trigger("B", "OPCS", "entry", "ListedQ", "x", "Always", "");
    data_.Trigger("B", "OPCS", "gate", "Always", "x", "NextR", "");
    // Combinations.
    data_.Combination("P", "NextQ", "C");
    data_.Combination("K", "NextQ", "K1");
    data_.Combination("K", "Always", "K2");
    data_.Combination("D", "DiagnosisOnly", "never");  // the episodes hold no diagnoses
    data_.Combination("E", "ListedK", "EK");
    data_.Combination("A", "RelZ1", "AC");
    data_.Combination("G", "Always", "P");  // its result is itself a key
    data_.Combination("H", "ListedK", "HK");
    data_.Combination("L", "ListedL", "LC");
    ASSERT_TRUE(data_.LoadInto(&store_));
    ASSERT_TRUE(engine_.Initialise(store_));
    ASSERT_TRUE(blanker_.Initialise(store_));
    ASSERT_TRUE(logic_.Initialise(engine_, store_, blanker_));
  }

  TriggerMatch Match(const char* value) const {
    const TriggerGroupList* groups = FindGroups(store_.FindTriggerTable("B", "OPCS"), value);
    TriggerMatch match;
    if (groups == nullptr) return match;
    match.group = &groups->front();
    match.entry = &groups->front().entries.front();
    return match;
  }

  TestDataSet data_;
  ReferenceDataStore store_;
  RuleEngine engine_;
  CodeBlanker blanker_;
  CodeDeleteLogic logic_;
};

TEST_F(BlankingTest, BlankTriggerCodes) {
  // clang-format off
  const struct {
    const char* label;
    const char* match;
    int position;
    TextList procedures;
    TextList blanked;
  } cases[] = {
      {"trigger and its qualifiers across blanks", "none", 0, {"P", "Y1", "", "Z1", "Q", "Z1"}, {"", "", "", "", "Q", "Z1"}},
      {"trigger alone", "none", 0, {"P", "Q", "Y1"}, {"", "Q", "Y1"}},
      {"trigger later in the list", "none", 1, {"R", "P", "Y1"}, {"R", "", ""}},
      {"entry rules with their qualifiers", "entry", 0, {"P", "R", "Q", "Y1", "R"}, {"", "R", "", "", "R"}},
      {"gate rules for a trigger take any next code", "gate", 0, {"P", "Q", "R"}, {"", "", "R"}},
      {"position beyond the list", "none", 3, {"P", "Y1"}, {"P", "Y1"}},
      {"negative position", "none", -1, {"P", "Y1"}, {"P", "Y1"}},
      {"no match", "missing", 0, {"P", "Y1", "Q"}, {"", "", "Q"}},
      {"empty list", "none", 0, {}, {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TextList procedures = c.procedures;
    blanker_.BlankTriggerCodes(c.position, Match(c.match), &procedures);
    EXPECT_EQ(procedures, c.blanked);
  }
}

TEST_F(BlankingTest, ApplyCombinations) {
  const struct {
    const char* label;
    TextList procedures;
    TextList combined;
    const char* triggerPosition;  // null: never written
  } cases[] = {
      {"next code combined", {"P", "Q", "R"}, {"C", "", "R"}, "0"},
      {"combination later in the list", {"R", "P", "Q"}, {"R", "C", ""}, "1"},
      {"rules that do not hold", {"P", "R"}, {"P", "R"}, "0"},
      {"first holding entry of two", {"K", "Q"}, {"K1", ""}, "0"},
      {"second entry when the first fails", {"K", "R"}, {"K2", "R"}, "0"},
      {"marked combination code survives", {"L", "Q"}, {"LC", "Q"}, "0"},
      {"a blanked code is not looked up", {"E", "K"}, {"EK", ""}, "0"},
      {"related qualifier blanked", {"A", "Y1", "Z1", "Q"}, {"AC", "Y1", "", "Q"}, "0"},
      {"a result is not looked up again", {"G", "Q"}, {"P", "Q"}, "0"},
      {"rules see the blanks of earlier combinations", {"E", "H", "K"}, {"EK", "H", ""}, "1"},
      {"position of the last combination key", {"P", "R", "D"}, {"P", "R", "D"}, "2"},
      {"no combination key", {"Q", "R"}, {"Q", "R"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Episode episode;
    episode.ArrayField("Procedure") = c.procedures;
    ASSERT_TRUE(logic_.ApplyCombinations(episode));
    EXPECT_EQ(episode.ArrayField("Procedure"), c.combined);
    EXPECT_EQ(episode.FieldOrEmpty("GateTriggerField"), "Procedure");
    EXPECT_EQ(episode.FindField("DGVP"), nullptr);
    const std::string* position = episode.FindField("GateTriggerPos");
    if (c.triggerPosition == nullptr) {
      EXPECT_EQ(position, nullptr);
    } else {
      ASSERT_NE(position, nullptr);
      EXPECT_EQ(*position, c.triggerPosition);
    }
  }
}

// Combination rules are evaluated without the dominant-procedure skip: a listed code that is
// also the "DGVP" still satisfies them.
TEST_F(BlankingTest, ApplyCombinationsIgnoresTheDominantProcedure) {
  Episode episode;
  episode.ArrayField("Procedure") = {"E", "K"};
  episode.SetField("DGVP", "K");
  ASSERT_TRUE(logic_.ApplyCombinations(episode));
  EXPECT_EQ(episode.ArrayField("Procedure"), (TextList{"EK", ""}));
}

TEST_F(BlankingTest, ApplyCombinationsCreatesAnEmptyProcedureList) {
  Episode episode;
  ASSERT_TRUE(logic_.ApplyCombinations(episode));
  const TextList* procedures = episode.FindArrayField("Procedure");
  ASSERT_NE(procedures, nullptr);
  EXPECT_TRUE(procedures->empty());
  EXPECT_EQ(episode.Texts(), (FieldMap{{"GateTriggerField", "Procedure"}}));
}

TEST_F(BlankingTest, UninitialisedObjectsDoNothing) {
  CodeDeleteLogic logic;
  Episode episode;
  episode.ArrayField("Procedure") = {"P", "Q"};
  EXPECT_FALSE(logic.ApplyCombinations(episode));
  EXPECT_EQ(episode.ArrayField("Procedure"), (TextList{"P", "Q"}));
  EXPECT_TRUE(episode.Texts().empty());

  CodeBlanker blanker;
  TextList procedures = {"P", "Y1", "Q"};
  blanker.BlankTriggerCodes(0, Match("entry"), &procedures);
  EXPECT_EQ(procedures, (TextList{"P", "Y1", "Q"}));
  MarkSet marks(procedures.size());
  blanker.MarkRuleCodes(0, store_.FindRuleList("ListedQ"), procedures, &marks, false);
  EXPECT_TRUE(marks.none());
  EXPECT_FALSE(blanker.IsApproachOrSite("Y1"));
}

TEST_F(BlankingTest, UnboundCodeDeleteLogicAndBlankerDoNothing) {
  CodeDeleteLogic logic;
  ASSERT_TRUE(logic.Initialise(engine_, store_, blanker_));
  logic.Unbind();
  Episode episode;
  episode.ArrayField("Procedure") = {"K401"};
  EXPECT_FALSE(logic.ApplyCombinations(episode));
  EXPECT_EQ(episode.ArrayField("Procedure"), TextList({"K401"}));
  EXPECT_EQ(episode.FindField("GateTriggerField"), nullptr);

  CodeBlanker blanker;
  ASSERT_TRUE(blanker.Initialise(store_));
  blanker.Unbind();
  EXPECT_FALSE(blanker.IsApproachOrSite("Y1"));
}

TEST_F(BlankingTest, ApproachOrSiteCodesAreListKeysOnly) {
  const struct {
    const char* code;
    bool expected;
  } cases[] = {{"Y1", true}, {"Z1", true}, {"", false}, {"P", false}, {"y1", false}};
  for (const auto& c : cases) EXPECT_EQ(blanker_.IsApproachOrSite(c.code), c.expected) << c.code;
}

TEST(CodeDeleteInitialiseTest, NeedsApproachAndSite) {
  const struct {
    bool approach;
    bool site;
  } cases[] = {{true, true}, {true, false}, {true, true}, {false, true}};
  // The same objects throughout: a failed initialisation after a good one leaves them idle.
  RuleEngine engine;
  CodeBlanker blanker;
  CodeDeleteLogic logic;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "approach " << c.approach << " site " << c.site);
    ReferenceDataStore store;
    ASSERT_TRUE(QualifierData(c.approach, c.site, "Y1", "Z1").LoadInto(&store));
    const bool expected = c.approach && c.site;
    EXPECT_EQ(blanker.Initialise(store), expected);
    EXPECT_EQ(logic.Initialise(engine, store, blanker), expected);
    EXPECT_EQ(blanker.IsApproachOrSite("Y1"), c.approach && c.site);
    Episode episode;
    EXPECT_EQ(logic.ApplyCombinations(episode), expected);
  }
}

}  // namespace
}  // namespace tkb
