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

// The lookup is an open-addressed table: every name must survive the collisions of its slot,
// and a name one byte off must not be taken for its neighbour.
TEST(TypeOfTest, FindsEveryNameOfTheTable) {
  // clang-format off
  const char* const strings[] = {
      "TKB", "ALT_TKB", "GroupingMethodFlag", "DGVP", "Loopback1", "Loopback2", "Loopback3", "Id",
      "Age", "SEX", "RenalMod", "RenalSite", "RenalAccess", "HBV", "HCV", "HIV", "MAINSPEF",
      "TRETSPEF", "FIRSTATT", "AEPatGroup", "ACC_CCUF", "BCSD", "ACSD", "BRSD", "ARSD", "RSD",
      "NSD", "DSD", "LSD", "CCL2D", "CCL3D", "CC_Start_Date", "CC_Discharge_Date",
      "Calc_CC_Days", "Flag", "PCC_CCUF", "PerWt", "PerWtBand", "GestLen", "Age_days",
      "NCC_CCUF", "CCDate", "DISDATE", "EpiCount", "ADMISORC", "ADMIMETH", "CLASSPAT",
      "CRITICALCAREDAYS", "DISDEST", "DISMETH", "EpiDur", "REHABILITATIONDAYS", "NEOCARE", "PBC",
      "SPCDAYS", "SpellReportFlag", "PDiag", "SDiag", "AgeType", "AdmiType", "AdmiTypeNE",
      "PSSCLASSPAT", "PSSAge", "PROCODET", "ReportingEpiDur", "Trimpoint", "ExcessBeddays",
      "SpellReportingEpiDur", "SpellTrimpoint", "SpellExcessBeddays", "EpiDurV", "EpiDurValue",
      "SpellEpiDurValue"};
  const char* const arrays[] = {
      "UnbundledTKB", "Procedure", "ProcedureOld", "CCAC", "RenalBBV", "Treat", "Invest",
      "ACCDays", "Diagnosis", "DiagnosisCC", "EpiDurArray", "SSC", "SpellSSC", "BP"};
  // clang-format on
  static_assert(sizeof strings / sizeof strings[0] == 73, "73 single-valued items");
  for (const char* name : strings) {
    EXPECT_EQ(TypeOf(name), FieldType::kString) << name;
    EXPECT_EQ(TypeOf(std::string(name) + "X"), FieldType::kNone) << name;
  }
  for (const char* name : arrays) {
    EXPECT_EQ(TypeOf(name), FieldType::kStringArray) << name;
    EXPECT_EQ(TypeOf(std::string(name).substr(1)), FieldType::kNone) << name;
  }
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
