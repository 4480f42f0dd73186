#include "records/item_vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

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
