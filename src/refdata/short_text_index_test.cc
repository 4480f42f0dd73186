#include "refdata/short_text_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refdata/reference_data.h"

namespace tkb {
namespace {

TEST(ShortTextIndexTest, FindsEveryKeyAndNoNeighbour) {
  // Keys that differ only in length, in a trailing NUL, in one byte of eight, or in the high bit.
  const std::vector<std::string> keys = {
      "",        "A",        "AB",       std::string("AB\0", 3), "K401",
      "K40",     "K4019999", "K4019998", std::string("\x80", 1), std::string("\0", 1),
      "12345678"};
  ShortTextIndex<int> index;
  index.Reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) index.Insert(keys[i], static_cast<int>(i));
  for (size_t i = 0; i < keys.size(); ++i) {
    const int* found = index.Find(keys[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, static_cast<int>(i)) << i;
  }
  for (const std::string absent : {"B", "K4010", "K4019997", "ab", "1234567"}) {
    EXPECT_EQ(index.Find(absent), nullptr) << absent;
  }
  EXPECT_EQ(ShortTextIndex<int>().Find("A"), nullptr);
}

// Every byte of every length counts: keys of one length that differ in one place only, each found
// as itself, through the index and through its view alike.
TEST(ShortTextIndexTest, EveryByteOfEveryLengthCounts) {
  for (size_t length = 1; length <= ShortTextIndex<int>::kMaxLength; ++length) {
    std::vector<std::string> keys(1, std::string(length, 'A'));
    for (size_t place = 0; place < length; ++place) {
      keys.push_back(keys.front());
      keys.back()[place] = 'B';
    }
    ShortTextIndex<int> index;
    index.Reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) index.Insert(keys[i], static_cast<int>(i));
    const ShortTextIndex<int>::View view = index.view();
    ASSERT_TRUE(view.valid());
    for (size_t i = 0; i < keys.size(); ++i) {
      const int* found = index.Find(keys[i]);
      ASSERT_NE(found, nullptr) << keys[i];
      EXPECT_EQ(*found, static_cast<int>(i)) << keys[i];
      EXPECT_EQ(view.Find(keys[i]), found) << keys[i];
    }
    EXPECT_EQ(view.Find(std::string(length, 'C')), nullptr) << length;
  }
  EXPECT_FALSE(ShortTextIndex<int>().view().valid());
}

TEST(ShortTextIndexTest, KeepsThousandsOfKeysApart) {
  ShortTextIndex<int> index;
  index.Reserve(20000);
  for (int i = 0; i < 20000; ++i) index.Insert(std::to_string(i * 7), i);
  for (int i = 0; i < 20000; ++i) {
    const int* found = index.Find(std::to_string(i * 7));
    ASSERT_NE(found, nullptr) << i;
    ASSERT_EQ(*found, i);
    if (i % 7 != 0) {
      ASSERT_EQ(index.Find(std::to_string(i)), nullptr) << i;
    }
  }
}

// A sealed table answers its short keys from the index and its long ones from the container;
// its copies, unsealed, answer alike.
TEST(IndexedTableTest, SealedAndCopiedTablesAnswerAlike) {
  ValueList list;
  list["J189"] = 3;
  list["LongerThanEight"] = 5;
  list[""] = -1;
  ValidationList permitted;
  permitted.insert("0001_2000");
  permitted.insert("1");
  list.Seal();
  permitted.Seal();
  const ValueList copy = list;
  const ValidationList permittedCopy = permitted;
  const ValueList& sealed = list;
  const ValidationList& sealedPermitted = permitted;
  ASSERT_TRUE(list.sealed());
  ASSERT_FALSE(copy.sealed());
  for (const ValueList* table : {&sealed, &copy}) {
    ASSERT_NE(FindValue(table, "J189"), nullptr);
    EXPECT_EQ(*FindValue(table, "J189"), 3);
    ASSERT_NE(FindValue(table, "LongerThanEight"), nullptr);
    EXPECT_EQ(*FindValue(table, "LongerThanEight"), 5);
    EXPECT_EQ(*FindValue(table, ""), -1);
    EXPECT_EQ(FindValue(table, "J18"), nullptr);
    EXPECT_EQ(FindValue(table, "LongerThanNine"), nullptr);
  }
  for (const ValidationList* table : {&sealedPermitted, &permittedCopy}) {
    EXPECT_TRUE(Contains(table, "0001_2000"));
    EXPECT_TRUE(Contains(table, "1"));
    EXPECT_FALSE(Contains(table, "2"));
    EXPECT_FALSE(Contains(table, "0001_2001"));
  }
  EXPECT_EQ(FindValue(&list, "J189"), FindValue(&list, std::string("J189")));
  EXPECT_NE(FindValue(&list, "J189"), FindValue(&list, ""));
}

// A rule compiled with its list, a check's list and a trigger table kept by reference answer as
// the tables themselves, the same pointers included (the distinct sums count by pointer); a list
// never sealed leaves the rule to ask the list.
TEST(IndexedTableTest, CompiledReferencesAnswerAsTheirTables) {
  ValueList list;
  list["J189"] = 3;
  list["LongerThanEight"] = 5;
  ValueList unsealed = list;
  list.Seal();
  TriggerTable triggers;
  triggers["K401"].emplace_back();
  triggers["LongerThanEight"].emplace_back();
  triggers.Seal();

  for (const ValueList* table : {&list, &unsealed}) {
    Rule rule;
    CompileRuleList(&rule, table);
    EXPECT_EQ(rule.listIndex.valid(), table->sealed());
    for (const std::string code : {"J189", "LongerThanEight", "J18", "LongerThanNine", ""}) {
      EXPECT_EQ(FindValue(rule, code), FindValue(table, code)) << code;
      EXPECT_EQ(Contains(rule, code), Contains(table, code)) << code;
    }
  }
  Rule none;
  CompileRuleList(&none, nullptr);
  EXPECT_EQ(none.list, nullptr);
  EXPECT_EQ(FindValue(none, "J189"), nullptr);

  const TriggerTableRef ref = &triggers;
  const TriggerTableRef noTable;
  for (const std::string code : {"K401", "LongerThanEight", "K40", "LongerThanNine"}) {
    EXPECT_EQ(FindGroups(ref, code), FindGroups(&triggers, code)) << code;
    EXPECT_EQ(FindGroups(noTable, code), nullptr) << code;
  }
  EXPECT_EQ(static_cast<const TriggerTable*>(ref), &triggers);
}

}  // namespace
}  // namespace tkb
