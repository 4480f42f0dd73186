// The loaders of the rule, trigger and combination tables, and the loads they abandon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using Columns = std::vector<std::string>;  // the seven columns of a rule row

TestDataSet& AddRule(TestDataSet* data, const Columns& c) {
  return data->Rule(c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
}

struct RuleCase {
  const char* name;
  std::vector<Columns> before;  // rows read before the row under test
  Columns row;                  // builds rule list "T" unless skipped
  bool skipped;
  RuleType type = RuleType::kTrue;
  const char* dataItem = "";
  const char* list = nullptr;  // name of the expected list, or null
  int32_t first = 1, last = 1;
  int16_t threshold = 0;
};

TEST(RuleDefsLoaderTest, BuildsRulesFromRows) {
  const Columns kPrevious = {"P", "DataItemInList", "Procedure", "2", "5", "3", "ProcHier"};
  // clang-format off
  const RuleCase cases[] = {
      {"function matched by case", {}, {"T", "DATAITEMINLIST", "Diagnosis", "1", "2", "", "ICD"}, false, RuleType::kDataItemInList, "Diagnosis", "ICD", 1, 2, 0},
      {"mixed case", {}, {"T", "truE", "", "1", "1", "", ""}, false, RuleType::kTrue, "", nullptr, 1, 1, 0},
      {"last of the ten names", {}, {"T", "nextdataiteminlist", "Procedure", "1", "9", "", "ICD"}, false, RuleType::kNextDataItemInList, "Procedure", "ICD", 1, 9, 0},
      {"shorter name", {}, {"T", "datainlist", "Diagnosis", "1", "1", "", "ICD"}, true},
      {"name with a space", {}, {"T", "True ", "", "1", "1", "", ""}, true},
      {"empty rule list name", {}, {"", "True", "", "1", "1", "", ""}, true},
      {"CC list rewrites Diagnosis", {}, {"T", "DataItemInList", "Diagnosis", "1", "1", "", "ICD_CC_LIST"}, false, RuleType::kDataItemInList, "DiagnosisCC", "ICD_CC_LIST", 1, 1, 0},
      {"only exactly Diagnosis", {}, {"T", "DataItemInList", "diagnosis", "1", "1", "", "ICD_CC_LIST"}, false, RuleType::kDataItemInList, "diagnosis", "ICD_CC_LIST", 1, 1, 0},
      {"last 4 rewrites EpiDur", {}, {"T", "SumListValues", "EpiDur", "1", "4", "2", "ICD"}, false, RuleType::kSumListValues, "EpiDurArray", "ICD", 1, 4, 2},
      {"last 04 keeps EpiDur", {}, {"T", "SumListValues", "EpiDur", "1", "04", "2", "ICD"}, false, RuleType::kSumListValues, "EpiDur", "ICD", 1, 4, 2},
      {"bad first resets the numbers", {}, {"T", "DataItemInList", "Procedure", "x", "3", "9", "ICD"}, false, RuleType::kDataItemInList, "Procedure", "ICD", 1, 1, 0},
      {"bad threshold resets the numbers", {kPrevious}, {"T", "SumListValues", "Procedure", "", "7", "1.5", ""}, false, RuleType::kSumListValues, "Procedure", "ProcHier", 1, 1, 0},
      {"negative threshold", {}, {"T", "SumListValues", "Procedure", "1", "9", "-1", "ICD"}, false, RuleType::kSumListValues, "Procedure", "ICD", 1, 9, -1},
      {"threshold keeps its low 16 bits", {}, {"T", "SumListValues", "Procedure", "1", "9", "70000", "ICD"}, false, RuleType::kSumListValues, "Procedure", "ICD", 1, 9, 4464},
      {"threshold 32768 wraps", {}, {"T", "SumListValues", "Procedure", "1", "9", "32768", "ICD"}, false, RuleType::kSumListValues, "Procedure", "ICD", 1, 9, -32768},
      {"first rule of the file", {}, {"T", "DataItemInList", "Procedure", "", "", "", ""}, false, RuleType::kDataItemInList, "Procedure", nullptr, 1, 1, 0},
      {"Default list inherits", {kPrevious}, {"T", "DataItemInList", "Procedure", "", "", "", "Default"}, false, RuleType::kDataItemInList, "Procedure", "ProcHier", 2, 5, 0},
      {"empty list inherits", {kPrevious}, {"T", "DataItemInList", "Procedure", "1", "", "4", ""}, false, RuleType::kDataItemInList, "Procedure", "ProcHier", 1, 5, 4},
      {"own list replaces", {kPrevious}, {"T", "DataItemInList", "Diagnosis", "", "3", "", "ICD"}, false, RuleType::kDataItemInList, "Diagnosis", "ICD", 2, 3, 0},
      {"inherits from the last built rule, not a skipped row", {kPrevious, {"S", "NoSuchFunction", "Procedure", "8", "9", "", "ICD"}}, {"T", "True", "", "", "", "", ""}, false, RuleType::kTrue, "", "ProcHier", 2, 5, 0},
      {"inherits the reset numbers", {{"P", "DataItemInList", "Procedure", "7", "x", "", "ProcHier"}}, {"T", "True", "", "", "", "", ""}, false, RuleType::kTrue, "", "ProcHier", 1, 1, 0},
  };
  // clang-format on
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestDataSet data;
    data.List("ICD", "J189", 1).List("ICD_CC_LIST", "J189", 1).List("ProcHier", "K401", 5);
    for (const Columns& row : c.before) AddRule(&data, row);
    AddRule(&data, c.row);
    ReferenceDataStore store;
    ASSERT_TRUE(data.LoadInto(&store));
    const RuleList* rules = store.FindRuleList("T");
    if (c.skipped) {
      EXPECT_EQ(rules, nullptr);
      EXPECT_EQ(store.FindRuleList(""), nullptr);
      continue;
    }
    ASSERT_NE(rules, nullptr);
    ASSERT_EQ(rules->size(), 1u);
    const Rule& rule = rules->front();
    EXPECT_EQ(rule.type, c.type);
    EXPECT_EQ(rule.dataItem, c.dataItem);
    // The item is compiled to its id (and that of its "Old" item) once, at loading.
    EXPECT_EQ(rule.item, FindItem(c.dataItem));
    EXPECT_EQ(rule.oldItem, FindItem(std::string(c.dataItem) + "Old"));
    EXPECT_EQ(rule.procedureItem, std::string(c.dataItem).rfind("Procedure", 0) == 0);
    EXPECT_EQ(rule.list, c.list == nullptr ? nullptr : store.FindList(c.list));
    // The rule keeps the index of its list (the list loaded after it was named, not a stand-in).
    EXPECT_EQ(rule.listIndex.valid(), rule.list != nullptr);
    EXPECT_EQ(rule.first, c.first);
    EXPECT_EQ(rule.last, c.last);
    EXPECT_EQ(rule.threshold, c.threshold);
  }
}

TEST(RuleDefsLoaderTest, TypesFollowTheNamesAndListsKeepFileOrder) {
  const char* const names[] = {"DataItemInList",
                               "NestedDataItemInList",
                               "DGVPInList",
                               "NestedDGVPInList",
                               "True",
                               "SumListValues",
                               "SumDistinctValues",
                               "RelDataItemInList",
                               "AllDataItemInList",
                               "NextDataItemInList"};
  TestDataSet data;
  data.List("L", "A", 1);
  for (const char* name : names) {
    data.Rule("All", name, name, "1", "1", "", "L").Rule("Other", "True", "", "", "", "", "");
  }
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  const RuleList* all = store.FindRuleList("All");
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ((*all)[i].type, static_cast<RuleType>(i)) << names[i];
    EXPECT_EQ((*all)[i].dataItem, names[i]);
  }
  EXPECT_EQ(store.FindRuleList("Other")->size(), 10u);
}

// (result, detail, rule list) of each entry, grouped as the store grouped them.
using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;

Groups GroupsOf(const ReferenceDataStore& store, const TriggerGroupList* groups) {
  Groups described;
  if (groups == nullptr) return described;
  for (const TriggerGroup& group : *groups) {
    std::string gate = "?";
    for (const char* name : {"G1", "G2", "R1", "R2"}) {
      if (group.gateRules == store.FindRuleList(name)) gate = name;
    }
    described.emplace_back(gate, std::vector<std::string>());
    for (const TriggerEntry& entry : group.entries) {
      std::string rules = entry.rules == store.FindRuleList("R1")   ? "R1"
                          : entry.rules == store.FindRuleList("R2") ? "R2"
                                                                    : "?";
      described.back().second.push_back(entry.result + "/" + entry.detail + "/" + rules);
    }
  }
  return described;
}

class TriggerLoaderTest : public ::testing::Test {
 protected:
  TriggerLoaderTest() {
    for (const char* name : {"G1", "G2", "R1", "R2"}) data_.Rule(name, "True", "", "", "", "", "");
  }
  TestDataSet data_;
  ReferenceDataStore store_;
};

TEST_F(TriggerLoaderTest, GroupsConsecutiveRowsWithTheSameGate) {
  data_.Trigger("Core1", "OPCS", "A01", "R1", "X", "G1", "d1")
      .Trigger("Core1", "OPCS", "A01", "R2", "Y", "G1", "")
      .Trigger("Core1", "OPCS", "B01", "R1", "V", "G1", "")  // another value between them
      .Trigger("Core1", "OPCS", "A01", "R1", "Z", "G2", "")
      .Trigger("Core1", "OPCS", "A01", "R1", "W", "G1", "")
      .Trigger("Core1", "ICD", "A01", "R1", "I", "G1", "");
  ASSERT_TRUE(data_.LoadInto(&store_));
  const TriggerTable* opcs = store_.FindTriggerTable("Core1", "OPCS");
  EXPECT_EQ(GroupsOf(store_, FindGroups(opcs, "A01")),
            Groups({{"G1", {"X/d1/R1", "Y//R2"}}, {"G2", {"Z//R1"}}, {"G1", {"W//R1"}}}));
  EXPECT_EQ(GroupsOf(store_, FindGroups(opcs, "B01")), Groups({{"G1", {"V//R1"}}}));
  EXPECT_EQ(GroupsOf(store_, FindGroups(store_.FindTriggerTable("Core1", "ICD"), "A01")),
            Groups({{"G1", {"I//R1"}}}));
  EXPECT_EQ(FindGroups(opcs, "a01"), nullptr);
  EXPECT_EQ(store_.FindTriggerTable("Core1", "Default"), nullptr);
  EXPECT_EQ(store_.FindTriggerTable("Core2", "OPCS"), nullptr);
}

TEST_F(TriggerLoaderTest, CombinationItemOfCoreAndRadiotherapyKeysIsStoredAsOpcs) {
  const struct {
    const char* firstKey;
    const char* storedAs;
  } cases[] = {{"Core1", "OPCS"},        {"Core", "OPCS"},      {"URad2", "OPCS"},
               {"URad", "OPCS"},         {"EM", "Combination"}, {"core1", "Combination"},
               {"UChem1", "Combination"}};
  for (const auto& c : cases) data_.Trigger(c.firstKey, "Combination", "K401", "R1", "X", "G1", "");
  data_.Trigger("Core1", "combination", "K402", "R1", "X", "G1", "");
  ASSERT_TRUE(data_.LoadInto(&store_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstKey);
    EXPECT_NE(FindGroups(store_.FindTriggerTable(c.firstKey, c.storedAs), "K401"), nullptr);
    const char* other = std::string(c.storedAs) == "OPCS" ? "Combination" : "OPCS";
    EXPECT_EQ(store_.FindTriggerTable(c.firstKey, other), nullptr);
  }
  EXPECT_NE(store_.FindTriggerTable("Core1", "combination"), nullptr) << "only the exact item";
}

TEST_F(TriggerLoaderTest, RowsWithoutResultAreSkippedAndShortRowsEndTheFile) {
  data_
      .Trigger("EM", "AEPatGroup", "01", "Missing", "", "Missing", "")  // skipped unchecked
      .Line(TestDataSet::kTriggers, "EM,AEPatGroup,02,R1,VB02Z,,G1,d2,extra,columns")
      .Line(TestDataSet::kTriggers, "EM,AEPatGroup,03,R1,VB03Z,,G1")  // seven columns
      .Trigger("EM", "AEPatGroup", "04", "R1", "VB04Z", "G1", "");
  ASSERT_TRUE(data_.LoadInto(&store_));
  const TriggerTable* table = store_.FindTriggerTable("EM", "AEPatGroup");
  EXPECT_EQ(FindGroups(table, "01"), nullptr);
  EXPECT_EQ(GroupsOf(store_, FindGroups(table, "02")), Groups({{"G1", {"VB02Z/d2/R1"}}}));
  EXPECT_EQ(FindGroups(table, "03"), nullptr);
  EXPECT_EQ(FindGroups(table, "04"), nullptr);
}

TEST(CombinationLoaderTest, EntriesKeepFileOrderAndRowsWithoutCodeAreSkipped) {
  TestDataSet data;
  data.Rule("R1", "True", "", "", "", "", "").Rule("R2", "True", "", "", "", "", "");
  data.Combination("K401", "R1", "C1").Combination("", "Missing", "C0");
  data.Combination("K402", "R1", "C3").Combination("K401", "R2", "C2");
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  const CombinationList* entries = store.Combinations().Lookup("K401");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].result, "C1");
  EXPECT_EQ((*entries)[0].rules, store.FindRuleList("R1"));
  EXPECT_EQ((*entries)[1].result, "C2");
  EXPECT_EQ((*entries)[1].rules, store.FindRuleList("R2"));
  EXPECT_EQ(store.Combinations().size(), 2u);
  EXPECT_EQ(store.Combinations().Lookup(""), nullptr);
}

TEST(AbandonedLoadTest, MissingNamesStopTheLoadWithTheirMessage) {
  const struct {
    const char* name;
    void (*build)(TestDataSet*);
    LoadStatus::Fault fault;
    size_t table;
    uint64_t row;  // of the table, its header line counted
    const char* missing;
    const char* message;
  } cases[] = {
      // clang-format off
      {"rule names a missing list",
       [](TestDataSet* d) { d->Rule("R", "DataItemInList", "Diagnosis", "1", "1", "", "NoList"); },
       LoadStatus::kListMissing, kRuleDefsTable, 2, "NoList", "InputRules - Rule list missing from list database"},
      {"trigger names a missing rule list",
       [](TestDataSet* d) { d->Trigger("EM", "AEPatGroup", "01", "NoRules", "VB01Z", "R", ""); },
       LoadStatus::kListMissing, kTriggersTable, 2, "NoRules", "ImportTriggers  - Rule missing from table"},
      {"trigger names a missing gate",
       [](TestDataSet* d) { d->Trigger("EM", "AEPatGroup", "01", "R", "VB01Z", "NoGate", ""); },
       LoadStatus::kListMissing, kTriggersTable, 2, "NoGate", "ImportTriggers  - Rule missing from table"},
      {"combination names a missing rule list",
       [](TestDataSet* d) { d->Combination("K401", "R", "C1").Combination("K402", "NoRules", "C1"); },
       LoadStatus::kListMissing, kCombinationTable, 3, "NoRules", "ImportCombination - Rule missing from table"},
      // A missing file is the cause of the missing names that follow from it.
      {"no Lists file",
       [](TestDataSet* d) {
         d->List("ICD", "J189", 1).Omit(TestDataSet::kLists);
         d->Rule("R", "DataItemInList", "Diagnosis", "1", "1", "", "ICD");
       },
       LoadStatus::kFileMissing, kListsTable, 0, "", ""},
      {"no RuleDefs file",
       [](TestDataSet* d) {
         d->Omit(TestDataSet::kRuleDefs).Trigger("EM", "AEPatGroup", "01", "R", "VB01Z", "R", "");
       },
       LoadStatus::kFileMissing, kRuleDefsTable, 0, "", ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDataSet data;
    data.Rule("R", "True", "", "", "", "", "");
    c.build(&data);
    ReferenceDataStore store;
    LoadStatus status = store.Load(data.Write());
    EXPECT_EQ(status.fault(), c.fault);
    EXPECT_EQ(status.table(), c.table);
    EXPECT_EQ(status.row(), c.row);
    EXPECT_EQ(status.name(), c.missing);
    EXPECT_EQ(status.reason(), c.message);
  }
}

TEST(AbandonedLoadTest, LeavesNoIndexPointingIntoReplacedData) {
  TestDataSet good;
  good.List("L", "A", 1).Rule("R", "DataItemInList", "Diagnosis", "1", "1", "", "L");
  good.Trigger("EM", "AEPatGroup", "01", "R", "VB01Z", "R", "").Combination("K401", "R", "C1");
  good.Code("TKB6", "UZ01Z", "Text");
  TestDataSet bad;
  bad.List("L", "B", 2).Rule("R", "True", "", "", "", "", "").Rule("S", "True", "", "", "", "", "");
  bad.Trigger("EM", "AEPatGroup", "01", "R", "VB02Z", "R", "");
  bad.Trigger("EM", "AEPatGroup", "02", "Missing", "VB03Z", "R", "");
  bad.Combination("K401", "R", "C1").Code("TKB6", "UZ01Z", "Text");

  ReferenceDataStore store;
  ASSERT_TRUE(good.LoadInto(&store));
  EXPECT_EQ(store.Load(bad.Write()).fault(), LoadStatus::kListMissing);
  // The files read before the failure hold the new data, the failing one its rows so far.
  EXPECT_TRUE(Contains(store.FindList("L"), "B"));
  EXPECT_NE(store.FindRuleList("S"), nullptr);
  const TriggerGroupList* groups = FindGroups(store.FindTriggerTable("EM", "AEPatGroup"), "01");
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->front().entries.front().rules, store.FindRuleList("R"));
  // The files after it are not read, and their old entries (whose rule lists are gone) are gone.
  EXPECT_TRUE(store.Combinations().empty());
  EXPECT_EQ(store.Combinations().Lookup("K401"), nullptr);
  EXPECT_EQ(store.FindCodeText("UZ01Z"), nullptr);
}

// The trigger table is built while the rule lists load; a load abandoned at the rule lists must
// still leave it unread, whatever was built of it meanwhile, and the old one gone.
TEST(AbandonedLoadTest, AtTheRuleListsLeavesNoTriggerTable) {
  TestDataSet good;
  good.Rule("R", "True", "", "", "", "", "")
      .Trigger("EM", "AEPatGroup", "01", "R", "VB01Z", "R", "");
  TestDataSet bad;
  bad.Rule("R", "DataItemInList", "Diagnosis", "1", "1", "", "NoList");
  for (int i = 0; i < 2000; ++i) {
    bad.Trigger("EM", "AEPatGroup", std::to_string(i), "R", "VB02Z", "R", "");
  }
  ReferenceDataStore store;
  ASSERT_TRUE(good.LoadInto(&store));
  EXPECT_EQ(store.Load(bad.Write()).table(), kRuleDefsTable);
  EXPECT_FALSE(store.HasTriggerKey("EM"));
  EXPECT_EQ(store.FindTriggerTable("EM", "AEPatGroup"), nullptr);
}

}  // namespace
}  // namespace tkb
