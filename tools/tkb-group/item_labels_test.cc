#include "item_labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tkbtool {
namespace {

// Every item name the sample plug-in's schema uses, over all its modes, "Id" and "Errors"
// included, separated by spaces.
const char kSchemaItems[] =
    "ACC_CCUF ACSD ADMIMETH ADMISORC AEPatGroup ALT_TKB ARSD Age Age_days BCSD BP BRSD CCAC "
    "CCDate CCL2D CCL3D CC_Discharge_Date CC_Start_Date CLASSPAT CRITICALCAREDAYS Calc_CC_Days "
    "DGVP DISDATE DISDEST DISMETH DSD Diagnosis EpiCount EpiDur Errors FIRSTATT Flag GestLen "
    "GroupingMethodFlag HBV HCV HIV Id Invest LSD MAINSPEF NCC_CCUF NEOCARE NSD PBC PCC_CCUF "
    "PDiag PROCODET PerWt Procedure REHABILITATIONDAYS RSD RenalAccess RenalMod RenalSite SDiag "
    "SEX SPCDAYS SSC SpellReportFlag SpellSSC TKB TRETSPEF Treat UnbundledTKB";

std::vector<std::string> SchemaItems() {
  std::istringstream words(kSchemaItems);
  return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

TEST(ItemLabelsTest, EverySchemaItemHasALabel) {
  const std::vector<std::string> items = SchemaItems();
  ASSERT_EQ(items.size(), 65u);
  for (const std::string& item : items) {
    const char* label = ItemLabel(item);
    ASSERT_NE(label, nullptr) << item;
    EXPECT_GT(std::strlen(label), 0u) << item;
  }
}

// The lookup searches by halves, so an entry out of order or listed twice would be missed.
TEST(ItemLabelsTest, TableIsSortedAndEveryEntryIsFound) {
  const auto& labels = ItemLabels();
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(std::strcmp(labels[i - 1].first, labels[i].first), 0) << labels[i].first;
    }
    EXPECT_EQ(ItemLabel(labels[i].first), labels[i].second) << labels[i].first;
  }
}

TEST(ItemLabelsTest, NamesOutsideTheTableHaveNoLabel) {
  for (const std::string& name : {std::string("sex"), std::string("TKB_ERROR"), std::string(""),
                                  std::string("SE"), std::string("SEX\0X", 5)}) {
    EXPECT_EQ(ItemLabel(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace tkbtool
