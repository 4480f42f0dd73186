#include "refdata/reference_data_store.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_data_set.h"

namespace tkb {
namespace {

TEST(ModeBasicsTest, HoldsEveryNameTheModesLookUp) {
  TestDataSet data = TestDataSet::WithModeBasics();
  ReferenceDataStore store;
  ASSERT_TRUE(data.LoadInto(&store));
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

}  // namespace
}  // namespace tkb
