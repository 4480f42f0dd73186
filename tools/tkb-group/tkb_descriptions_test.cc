#include "tkb_descriptions.h"

#include <gtest/gtest.h>

#include "testing/test_data_set.h"

namespace tkbtool {
namespace {

TEST(TkbDescriptionsTest, EveryTkbOfTheCodeTableWithItsLatestText) {
  tkb::TestDataSet data;
  data.Code("TKB6", "DZ11A", "\"Pneumonia, with major complications\"")
      .Code("TKB6", "UZ01Z", "Data invalid")
      .Code("TKB5", "XX01A", "not a TKB row")
      .Code("TKB6", "UZ01Z", "Data invalid for grouping");
  const std::string key = "descriptions-key";
  std::string folder = data.Write(key), error;
  TkbDescriptions descriptions;
  ASSERT_TRUE(ReadTkbDescriptions(folder, key, &descriptions, &error)) << error;
  EXPECT_EQ(descriptions, TkbDescriptions({{"DZ11A", "Pneumonia, with major complications"},
                                           {"UZ01Z", "Data invalid for grouping"}}));

  EXPECT_FALSE(ReadTkbDescriptions(folder + "absent/", key, &descriptions, &error));
  EXPECT_EQ(error, "the reference data file " + folder +
                       "absent/Code.csv.enc is missing; give a folder with all six tables, as "
                       "tkb-pack build writes it");
}

}  // namespace
}  // namespace tkbtool
