#include "refdata/reference_data_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "testing/test_data_set.h"

namespace tkb {
namespace {

// Every list and trigger table that some mode looks up when it initialises.
void ExpectEveryInitialisationName(const ReferenceDataStore& store) {
  for (const char* list :
       {"Approach", "Site", "ProcHier", "MTPH", "DiagHier", "PNCO", "NCCHier", "PCCHier"}) {
    EXPECT_NE(store.FindList(list), nullptr) << list;
  }
  const char* const tables[][2] = {
      {"Core1", "ICD"},     {"Core1", "OPCS"},     {"Core3", "TKB6"},    {"Core7", "Default"},
      {"Core4", "ICD"},     {"Core4", "OPCS"},     {"Core5", "Default"}, {"Core6", "MAINSPEF"},
      {"ABP1", "TKB7"},     {"USPC1", "TRETSPEF"}, {"USPC3", "SPC"},     {"USPC2", "TRETSPEF"},
      {"Uassess", "OPCS"},  {"UChem1", "OPCS"},    {"UChem2", "OPCS"},   {"UDrugs", "OPCS"},
      {"URad", "OPCS"},     {"URadiot1", "OPCS"},  {"URadiot2", "OPCS"}, {"Urehab", "OPCS"},
      {"URenal", "OPCS"},   {"UNPCC", "TRETSPEF"}, {"PBC1", "ICD"},      {"ACC1", "ACC_CCUF"},
      {"PCC1", "CCAC"},     {"PCC2", "TKB6"},      {"NCC1", "CCAC"},     {"EM", "Combination"},
      {"EM", "AEPatGroup"}, {"Renal", "RenalMod"},
  };
  for (const auto& table : tables) {
    EXPECT_NE(store.FindTriggerTable(table[0], table[1]), nullptr) << table[0] << "/" << table[1];
  }
  // The burns and global exception steps need the fixed trigger value "0".
  EXPECT_NE(FindGroups(store.FindTriggerTable("Core5", "Default"), "0"), nullptr);
  EXPECT_NE(FindGroups(store.FindTriggerTable("Core7", "Default"), "0"), nullptr);
  const RuleList* always = store.FindRuleList("Default");
  ASSERT_NE(always, nullptr);
  ASSERT_EQ(always->size(), 1u);
  EXPECT_EQ((*always)[0].type, RuleType::kTrue);
}

TEST(ModeBasicsTest, HoldsEveryNameTheModesLookUp) {
  TestDataSet data = TestDataSet::WithModeBasics();
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  ExpectEveryInitialisationName(store);
  EXPECT_EQ(store.FindRuleList("Default")->front().list, nullptr);
  // The filler entries never match: their rule reads an item no record has.
  const RuleList* never = store.FindRuleList("Never");
  ASSERT_NE(never, nullptr);
  const TriggerGroupList* fixed = FindGroups(store.FindTriggerTable("Core5", "Default"), "0");
  EXPECT_EQ(fixed->front().entries.front().rules, never);
}

TEST(SampleDataTest, PackedSampleLoadsWithTheDefaultKey) {
  ReferenceDataStore store;
  ASSERT_TRUE(store.Load(TKB_SAMPLE_DATA_DIR).ok());
  ExpectEveryInitialisationName(store);
  EXPECT_NE(FindGroups(store.FindTriggerTable("Core1", "ICD"), "J189"), nullptr);
  EXPECT_NE(FindGroups(store.FindTriggerTable("URad", "OPCS"), "U211"), nullptr);
  EXPECT_NE(store.Combinations().Lookup("K401"), nullptr);
  EXPECT_NE(store.FindCodeText("UZ01Z"), nullptr);
}

TEST(ListsLoaderTest, ValuesAreStrictDecimalsOrMinusOne) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"5", 5},
      {"+7", 7},
      {"-3", -3},
      {"007", 7},
      {"", -1},
      {"abc", -1},
      {" 4", -1},
      {"4 ", -1},
      {"1.0", -1},
      {"+", -1},
      {"-", -1},
      {"0x10", -1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", -1},
      {"-2147483649", -1},
  };
  TestDataSet data;
  for (const auto& c : cases) data.List("L", std::string("item") + c.text, c.text);
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  for (const auto& c : cases) {
    const int32_t* value = FindValue(store.FindList("L"), std::string("item") + c.text);
    ASSERT_NE(value, nullptr) << c.text;
    EXPECT_EQ(*value, c.value) << '"' << c.text << '"';
  }
}

TEST(ListsLoaderTest, LaterRowReplacesAndBlankLineEndsTheFile) {
  TestDataSet data;
  data.List("L", "A", 5).List("L", "A", 7).List("M", "", 1).List("L", "C", 3);
  data.Line(TestDataSet::kLists, "").List("L", "B", 9).List("N", "X", 1);
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  EXPECT_EQ(*FindValue(store.FindList("L"), "A"), 7);
  EXPECT_TRUE(Contains(store.FindList("M"), ""));  // an empty item is an ordinary key
  EXPECT_EQ(*FindValue(store.FindList("L"), "C"), 3);
  EXPECT_FALSE(Contains(store.FindList("L"), "B"));
  EXPECT_EQ(store.FindList("N"), nullptr);
  EXPECT_EQ(store.FindList("l"), nullptr);  // names are case-sensitive
}

// Lists are built apart, each by one of a few threads, from runs of at most some thousand rows:
// lists that come back later in the file, and long lists cut into runs, still end as one list
// whose later rows replace the earlier ones.
TEST(ListsLoaderTest, ListsInManyRunsKeepTheFileOrder) {
  TestDataSet data;
  data.List("Long", "K", 1);
  for (int i = 0; i < 5000; ++i) data.List("Long", "I" + std::to_string(i), i);
  for (int list = 0; list < 40; ++list) {
    data.List("L" + std::to_string(list), "K", list).List("Long", "K", 100 + list);
  }
  data.List("Long", "I7", -7);
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  const ValueList* longList = store.FindList("Long");
  ASSERT_NE(longList, nullptr);
  EXPECT_EQ(longList->size(), 5001u);
  EXPECT_EQ(*FindValue(longList, "K"), 139);
  EXPECT_EQ(*FindValue(longList, "I7"), -7);
  EXPECT_EQ(*FindValue(longList, "I4999"), 4999);
  for (int list = 0; list < 40; ++list) {
    EXPECT_EQ(*FindValue(store.FindList("L" + std::to_string(list)), "K"), list);
  }
}

TEST(ValidationListsLoaderTest, BuildsSetsOfPermittedTexts) {
  TestDataSet data;
  data.Validation("ADMIMETH", {"11", "12", "11", ""}).Validation("SEX", "1");
  data.Line(TestDataSet::kValidationLists, "SEX,2,extra").Validation("SEX", "9");
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  const ValidationList* admission = store.FindValidationList("ADMIMETH");
  ASSERT_NE(admission, nullptr);
  EXPECT_EQ(admission->size(), 3u);
  EXPECT_TRUE(Contains(admission, ""));
  EXPECT_TRUE(Contains(store.FindValidationList("SEX"), "1"));
  EXPECT_FALSE(Contains(store.FindValidationList("SEX"), "9")) << "a 3-column row ends the file";
  EXPECT_EQ(store.ValidationLists().size(), 2u);
}

TEST(CodeLoaderTest, KeepsOnlyErrorCodesOfTheSixCharacterCategory) {
  TestDataSet data;
  data.Code("TKB6", "UZ01Z", "Old text").Code("TKB6", "UZ01Z", "Ungroupable");
  data.Code("TKB6", "WF01A", "Text").Code("TKB5", "UZ02Z", "Text").Code("tkb6", "UZ03Z", "Text");
  data.Code("TKB6", "uz04Z", "Text").Code("TKB6", "UZ", "Bare prefix");
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
  ASSERT_NE(store.FindCodeText("UZ01Z"), nullptr);
  EXPECT_EQ(*store.FindCodeText("UZ01Z"), "Ungroupable");
  ASSERT_NE(store.FindCodeText("UZ"), nullptr);
  for (const char* dropped : {"WF01A", "UZ02Z", "UZ03Z", "uz04Z"}) {
    EXPECT_EQ(store.FindCodeText(dropped), nullptr) << dropped;
  }
}

// (A missing RuleDefs file surfaces as an abandoned load from the trigger file; see the
// abandoned-load cases.)
TEST(StoreLoadTest, ResultReportsWhetherEveryFileOpened) {
  const struct {
    const char* name;
    TestDataSet::Table omitted;  // kTableCount: none
  } cases[] = {
      {"all present", TestDataSet::kTableCount},
      {"no ValidationLists", TestDataSet::kValidationLists},
      {"no Lists", TestDataSet::kLists},

      {"no triggers", TestDataSet::kTriggers},
      {"no Combination", TestDataSet::kCombination},
      {"no Code", TestDataSet::kCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDataSet data;
    data.Validation("V", "1").List("L", "A", 1).Rule("R", "True", "", "", "", "", "");
    data.Trigger("EM", "AEPatGroup", "01", "R", "VB01Z", "R", "").Combination("K401", "R", "C1");
    data.Code("TKB6", "UZ01Z", "Text");
    if (c.omitted != TestDataSet::kTableCount) data.Omit(c.omitted);
    ReferenceDataStore store;
    EXPECT_EQ(data.LoadInto(&store), c.omitted == TestDataSet::kTableCount);
    // Every other file is still loaded.
    EXPECT_EQ(store.FindValidationList("V") != nullptr, c.omitted != TestDataSet::kValidationLists);
    EXPECT_EQ(store.FindList("L") != nullptr, c.omitted != TestDataSet::kLists);
    EXPECT_EQ(store.FindTriggerTable("EM", "AEPatGroup") != nullptr,
              c.omitted != TestDataSet::kTriggers);
    EXPECT_EQ(store.Combinations().Lookup("K401") != nullptr,
              c.omitted != TestDataSet::kCombination);
    EXPECT_EQ(store.FindCodeText("UZ01Z") != nullptr, c.omitted != TestDataSet::kCode);
  }
}

TEST(StoreLoadTest, FolderTextIsUsedExactlyAsGiven) {
  TestDataSet data = TestDataSet::WithModeBasics();
  std::string folder = data.Write();
  ReferenceDataStore store;
  EXPECT_FALSE(store.Load(folder.substr(0, folder.size() - 1)).ok());  // no trailing separator
  EXPECT_TRUE(store.Load(folder).ok());
}

TEST(StoreLoadTest, KeyDecidesWhatIsRead) {
  TestDataSet data;
  data.List("ProcHier", "K401", 5);
  data.Write("not-the-store-key");
  ReferenceDataStore store;
  EXPECT_TRUE(store.Load(data.folder()).ok()) << "a wrong key is not an open failure";
  EXPECT_EQ(store.FindList("ProcHier"), nullptr);
  EXPECT_EQ(store.UndecipheredTable(), kListsTable) << "the only table with rows";

  store.SetDataKey("not-the-store-key");
  EXPECT_TRUE(store.Load(data.folder()).ok());
  EXPECT_NE(store.FindList("ProcHier"), nullptr);
  EXPECT_EQ(store.UndecipheredTable(), kReferenceTableCount);

  store.SetDataKey("");
  EXPECT_FALSE(store.Load(data.folder()).ok());
  EXPECT_EQ(store.FindList("ProcHier"), nullptr);
}

TEST(StoreLoadTest, ReloadReplacesEveryIndex) {
  TestDataSet first;
  first.Validation("V", "1").List("Old", "A", 1).Rule("R", "True", "", "", "", "", "");
  first.Trigger("EM", "AEPatGroup", "01", "R", "VB01Z", "R", "").Combination("K401", "R", "C1");
  first.Code("TKB6", "UZ01Z", "Text");
  TestDataSet second;
  second.List("New", "A", 1);
  ReferenceDataStore store;
  ASSERT_TRUE(first.LoadInto(&store));
  ASSERT_TRUE(second.LoadInto(&store));
  EXPECT_EQ(store.FindList("Old"), nullptr);
  EXPECT_NE(store.FindList("New"), nullptr);
  EXPECT_TRUE(store.ValidationLists().empty());
  EXPECT_EQ(store.FindRuleList("R"), nullptr);
  EXPECT_EQ(store.FindTriggerTable("EM", "AEPatGroup"), nullptr);
  EXPECT_TRUE(store.Combinations().empty());
  EXPECT_EQ(store.Combinations().Lookup("K401"), nullptr);
  EXPECT_EQ(store.FindCodeText("UZ01Z"), nullptr);
}

}  // namespace
}  // namespace tkb
