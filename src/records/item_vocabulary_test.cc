#include "records/item_vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tkb {
namespace {

TEST(ItemVocabularyTest, EveryNameFindsItsOwnIdAndNoOther) {
  std::set<std::string_view> names;
  for (size_t index = 0; index < kItemCount; ++index) {
    const ItemId id = static_cast<ItemId>(index);
    EXPECT_EQ(FindItem(NameOf(id)), id) << NameOf(id);
    EXPECT_TRUE(names.insert(NameOf(id)).second) << "named twice: " << NameOf(id);
    EXPECT_EQ(FindItem(std::string(NameOf(id)) + "X"), ItemId::kNoItem) << NameOf(id);
  }
  EXPECT_EQ(FindItem(""), ItemId::kNoItem);
  EXPECT_EQ(FindItem("tkb"), ItemId::kNoItem);
}

// The id of `name` by a plain search of every name.
ItemId NamedBy(std::string_view name) {
  for (size_t index = 0; index < kItemCount; ++index) {
    if (NameOf(static_cast<ItemId>(index)) == name) return static_cast<ItemId>(index);
  }
  return ItemId::kNoItem;
}

// A name is looked up by its length and a few words of its bytes: every byte of every length
// must count, and so must the length itself. Some prefixes are names of their own ("PerWt").
TEST(ItemVocabularyTest, NamesThatDifferInOneByteOrInLengthFindTheirOwnIdOrNone) {
  for (size_t index = 0; index < kItemCount; ++index) {
    const std::string name(NameOf(static_cast<ItemId>(index)));
    std::vector<std::string> nearby;
    for (size_t length = 0; length < name.size(); ++length)
      nearby.push_back(name.substr(0, length));
    for (size_t at = 0; at < name.size(); ++at) {
      nearby.push_back(name);
      nearby.back()[at] ^= 0x20;  // the other case of a letter
    }
    nearby.push_back(name + std::string(1, '\0'));
    for (const std::string& other : nearby) {
      EXPECT_EQ(FindItem(other), NamedBy(other)) << name << " as " << other;
    }
  }
}

TEST(ItemVocabularyTest, NamesOutsideAreNotFound) {
  const struct {
    std::string name;
    const char* why;
  } kCases[] = {
      {std::string(1, '\0'), "a NUL alone"},
      {std::string(3, '\0'), "NULs of the length of TKB"},
      {std::string("SEX\0", 4), "a vocabulary name and a NUL"},
      {"EpiDurValueX", "a vocabulary name with one more byte"},
      {"SpellEpiDurValue" + std::string(100, 'e'), "longer than any name, with a name's start"},
      {"SpellReportingEpiDurX", "one past the longest lengths read in three words"},
      {"SpellReportingEpiDuR", "a name of three words that differs in its last byte"},
      {"SpellRepoXtingEpiDur", "a name of three words that differs only in its middle word"},
      {std::string(1000, 'A'), "a long name"},
      {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", "bytes above 0x7f"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FindItem(c.name), ItemId::kNoItem) << c.why;
}

TEST(ItemVocabularyTest, ConstantsAreTheirNames) {
  EXPECT_EQ(NameOf(ItemId::kTKB), "TKB");
  EXPECT_EQ(NameOf(ItemId::kCC_Start_Date), "CC_Start_Date");
  EXPECT_EQ(NameOf(ItemId::kGateTriggerPos), "GateTriggerPos");
  EXPECT_EQ(KindOf(ItemId::kDiagnosis), FieldType::kStringArray);
  EXPECT_EQ(KindOf(ItemId::kAge), FieldType::kString);
  EXPECT_EQ(KindOf(ItemId::kDiagTKB), FieldType::kNone);  // a working item
  EXPECT_EQ(KindOf(ItemId::kNoItem), FieldType::kNone);
}

}  // namespace
}  // namespace tkb
