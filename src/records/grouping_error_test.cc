#include "records/grouping_error.h"

#include <gtest/gtest.h>

namespace tkb {
namespace {

TEST(GroupingErrorTest, IndexedFormWritesTheIndexAsText) {
  GroupingError error("Diagnosis", "XX99", 3, kInvalidPrimaryDiagnosis, ErrorSection::kEpisode);
  EXPECT_EQ(error.field, "Diagnosis");
  EXPECT_EQ(error.value, "XX99");
  EXPECT_EQ(error.index, "3");
  EXPECT_EQ(error.message, kInvalidPrimaryDiagnosis);
  EXPECT_EQ(error.section, ErrorSection::kEpisode);
  EXPECT_EQ(GroupingError("CCAC", "", -1, kIsBlank, ErrorSection::kSpell).index, "-1");
  EXPECT_EQ(GroupingError("CCAC", "", 0, kIsBlank, ErrorSection::kSpell).index, "0");
}

TEST(GroupingErrorTest, PlainFormHasNoIndex) {
  GroupingError error("Age", "", kIsBlank, ErrorSection::kSpell);
  EXPECT_EQ(error.value, "");
  EXPECT_EQ(error.index, "");
  EXPECT_EQ(error.message, kIsBlank);
  EXPECT_EQ(error.section, ErrorSection::kSpell);
}

TEST(GroupingErrorTest, FreeTextFormCarriesItsTextAsValue) {
  GroupingError error("PLUGIN", "Internal grouping processor error");
  EXPECT_EQ(error.field, "PLUGIN");
  EXPECT_EQ(error.value, "Internal grouping processor error");
  EXPECT_EQ(error.index, "");
  EXPECT_EQ(error.message, kBackwardsCompatibility);
  EXPECT_EQ(error.section, ErrorSection::kEpisode);
}

TEST(MessageTextTest, CatalogueTexts) {
  struct Case {
    ErrorMessage message;
    const char* text;
  };
  const Case cases[] = {
      {kNoMessage, ""},
      {kBackwardsCompatibility, "Backwards compatibility"},
      {kIsBlank, "is blank"},
      {kIsInvalid, "is invalid"},
      {kSpellExceedsEpisodes, "Spell exceeds 87 episodes"},
      {kRenalError, "UZ14 - Renal (NRD) Error"},
      {kBurnsUnspecifiedSite,
       "UZ15 - Burns primary diagnosis code of unspecified body region or with no subsequent "
       "total body surface area(TBSA) code"},
      {static_cast<ErrorMessage>(kMessageCount), ""},
      {static_cast<ErrorMessage>(-1), ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(MessageText(c.message), c.text) << c.message;
}

TEST(SectionNameTest, NamesBothSections) {
  EXPECT_STREQ(SectionName(ErrorSection::kEpisode), "episode");
  EXPECT_STREQ(SectionName(ErrorSection::kSpell), "spell");
  EXPECT_STREQ(SectionName(static_cast<ErrorSection>(2)), "");
}

}  // namespace
}  // namespace tkb
