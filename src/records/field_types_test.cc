#include "records/field_types.h"

#include <gtest/gtest.h>

#include <string>

namespace tkb {
namespace {

TEST(TypeOfTest, KnowsTheTableAndNothingElse) {
  struct Case {
    const char* item;
    FieldType type;
  };
  const Case cases[] = {
      {"Diagnosis", FieldType::kStringArray},
      {"DiagnosisCC", FieldType::kStringArray},
      {"UnbundledTKB", FieldType::kStringArray},
      {"BP", FieldType::kStringArray},
      {"SpellSSC", FieldType::kStringArray},
      {"PerWtBand", FieldType::kString},
      {"TKB", FieldType::kString},
      {"Id", FieldType::kString},
      {"SpellEpiDurValue", FieldType::kString},
      {"CC_Discharge_Date", FieldType::kString},
      {"diagnosis", FieldType::kNone},  // names are case-sensitive
      {"perwtband", FieldType::kNone},
      {"TKB_ERROR", FieldType::kNone},  // working items never reach a response
      {"GateTriggerField", FieldType::kNone},
      {"DomCC", FieldType::kNone},
      {"TKB ", FieldType::kNone},
      {"", FieldType::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeOf(c.item), c.type) << '"' << c.item << '"';
}

// The type table is the vocabulary's data items: every item answers with its own kind, and a
// name one byte longer is no item, nor is one without its first byte this item ("RSD" is an item
// of its own, "BRSD" without its "B").
TEST(TypeOfTest, AgreesWithTheVocabularyForEveryItem) {
  for (size_t index = 0; index < kItemCount; ++index) {
    const std::string name(NameOf(static_cast<ItemId>(index)));
    EXPECT_EQ(TypeOf(name), KindOf(static_cast<ItemId>(index))) << name;
    EXPECT_EQ(TypeOf(name + "X"), FieldType::kNone) << name;
    EXPECT_NE(FindItem(name.substr(1)), static_cast<ItemId>(index)) << name;
  }
}

TEST(TypeOfTest, ComparesWholeNamesIncludingNulBytes) {
  EXPECT_EQ(TypeOf(std::string_view("TKB\0x", 5)), FieldType::kNone);
  EXPECT_EQ(TypeOf(std::string_view("TKBX", 3)), FieldType::kString);
}

}  // namespace
}  // namespace tkb
