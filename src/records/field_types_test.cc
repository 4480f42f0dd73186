#include "records/field_types.h"

#include <gtest/gtest.h>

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

TEST(TypeOfTest, ComparesWholeNamesIncludingNulBytes) {
  EXPECT_EQ(TypeOf(std::string_view("TKB\0x", 5)), FieldType::kNone);
  EXPECT_EQ(TypeOf(std::string_view("TKBX", 3)), FieldType::kString);
}

TEST(TypeTextTest, NamesTheSchemaTypes) {
  EXPECT_STREQ(TypeText(FieldType::kString), "string");
  EXPECT_STREQ(TypeText(FieldType::kStringArray), "stringarray");
  EXPECT_STREQ(TypeText(FieldType::kNone), "");
}

}  // namespace
}  // namespace tkb
