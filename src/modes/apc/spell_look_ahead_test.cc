#include "modes/apc/spell_look_ahead.h"

#include <gtest/gtest.h>

#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

// The tables the admitted care steps look codes up in, each holding the code "A01".
TestDataSet CodeTables() {
  TestDataSet data;
  data.List("Nothing", "none", 1)
      .Rule("Always", "True", "SEX", "1", "1", "0", "Nothing")
      .Validation("ICD", "A01")
      .Validation("OPCS", "A01")
      .List("DiagHier", "A01", 1)
      .List("ProcHier", "A01", 1);
  const char* tables[][2] = {
      {"Core1", "ICD"}, {"PBC1", "ICD"}, {"Core4", "ICD"}, {"Core1", "OPCS"}, {"Core4", "OPCS"}};
  for (const auto& [key, item] : tables) {
    data.Trigger(key, item, "A01", "Always", "XX01Z", "Always", "");
  }
  return data;
}

// A table named in the look-ahead but spelt differently from the steps' would only cost time,
// silently; this catches it.
TEST(SpellLookAheadTest, FindsEveryTableTheStepsLookCodesUpIn) {
  ReferenceDataStore store;
  TestDataSet data = CodeTables();
  ASSERT_TRUE(data.LoadInto(&store));
  SpellLookAhead lookAhead;
  EXPECT_TRUE(lookAhead.Initialise(store));
  EXPECT_EQ(lookAhead.BoundTables(), 9u);
  lookAhead.Unbind();
  EXPECT_EQ(lookAhead.BoundTables(), 0u);
}

// Whatever the codes (none, empty, too long to index, more than it warms), it reads only.
TEST(SpellLookAheadTest, LeavesTheSpellAsItWas) {
  ReferenceDataStore store;
  TestDataSet data = CodeTables();
  data.Drop(TestDataSet::kValidationLists, "");
  ASSERT_TRUE(data.LoadInto(&store));
  SpellLookAhead lookAhead;
  ASSERT_TRUE(lookAhead.Initialise(store));
  Spell spell;
  spell.episodes.emplace_back().ArrayField(ItemId::kDiagnosis) = {"A01", "", "A0123456789"};
  Episode& many = spell.episodes.emplace_back();
  for (int i = 0; i < 100; ++i) many.ArrayField(ItemId::kProcedure).push_back("A01");
  spell.episodes.emplace_back();
  std::vector<ArrayFieldMap> lists;
  for (const Episode& episode : spell.episodes) lists.push_back(episode.Lists());
  lookAhead.Run(spell);
  ASSERT_EQ(spell.episodes.size(), lists.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(spell.episodes[i].Lists(), lists[i]);
    EXPECT_TRUE(spell.episodes[i].Texts().empty());
  }
}

}  // namespace
}  // namespace tkb
