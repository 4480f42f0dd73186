#include "records/episode.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tkb {
namespace {

TEST(EpisodeTest, StartsEmptyAndUnsuccessful) {
  Episode episode;
  EXPECT_FALSE(episode.success);
  EXPECT_TRUE(episode.errors.empty());
  EXPECT_TRUE(episode.fields.empty());
  EXPECT_TRUE(episode.arrayFields.empty());
}

TEST(EpisodeTest, IndexedAccessCreatesLookupDoesNot) {
  Episode episode;
  EXPECT_EQ(episode.FindField("PDiag"), nullptr);
  EXPECT_EQ(episode.FindArrayField("Diagnosis"), nullptr);
  EXPECT_EQ(episode.FieldOrEmpty("PDiag"), "");
  EXPECT_TRUE(episode.fields.empty());

  EXPECT_EQ(episode.Field("PDiag"), "");
  ASSERT_NE(episode.FindField("PDiag"), nullptr);
  EXPECT_EQ(*episode.FindField("PDiag"), "");
  EXPECT_TRUE(episode.ArrayField("Diagnosis").empty());
  ASSERT_NE(episode.FindArrayField("Diagnosis"), nullptr);
  // The two maps are separate.
  EXPECT_EQ(episode.FindField("Diagnosis"), nullptr);
  EXPECT_EQ(episode.FindArrayField("PDiag"), nullptr);
}

TEST(EpisodeTest, StrictAccessThrowsWhenAbsent) {
  Episode episode;
  EXPECT_THROW(episode.FieldAt("Age"), std::out_of_range);
  episode.SetField("Age", "40");
  EXPECT_EQ(episode.FieldAt("Age"), "40");
}

TEST(EpisodeTest, AddKeepsSetOverwrites) {
  Episode episode;
  episode.AddField("TKB", "AA01A");
  episode.AddField("TKB", "BB02B");
  EXPECT_EQ(episode.FieldAt("TKB"), "AA01A");
  episode.SetField("TKB", "CC03C");
  EXPECT_EQ(episode.FieldAt("TKB"), "CC03C");
  episode.SetField("Flag", "");
  EXPECT_EQ(episode.FieldAt("Flag"), "");
  // An item present with an empty text stays present; AddField does not fill it.
  episode.AddField("Flag", "X");
  EXPECT_EQ(episode.FieldAt("Flag"), "");
}

TEST(EpisodeTest, NamesSortAsUnsignedBytesPrefixFirst) {
  Episode episode;
  for (const char* name : {"b", "\xc3\xa9", "ab", "a", "Z", "a\x7f"}) episode.SetField(name, "");
  std::vector<std::string> order;
  for (const auto& entry : episode.fields) order.push_back(entry.first);
  EXPECT_EQ(order, (std::vector<std::string>{"Z", "a", "ab", "a\x7f", "b", "\xc3\xa9"}));
}

TEST(EpisodeTest, NamesMayHoldNulBytes) {
  Episode episode;
  episode.SetField(std::string_view("A\0B", 3), "1");
  episode.SetField("A", "2");
  EXPECT_EQ(episode.fields.size(), 2u);
  EXPECT_EQ(episode.FieldAt(std::string_view("A\0B", 3)), "1");
}

TEST(EpisodeTest, ErrorsKeepOrderAndDuplicates) {
  Episode episode;
  GroupingError error("Age", "", kIsBlank, ErrorSection::kEpisode);
  episode.AddError(error);
  episode.AddError(GroupingError("SEX", "9", kIsInvalid, ErrorSection::kEpisode));
  episode.AddError(error);
  ASSERT_EQ(episode.errors.size(), 3u);
  EXPECT_EQ(episode.errors[0].field, "Age");
  EXPECT_EQ(episode.errors[1].field, "SEX");
  EXPECT_EQ(episode.errors[2].field, "Age");
}

TEST(EpisodeTest, CopiesAreIndependentValues) {
  Episode original;
  original.success = true;
  original.SetField("TKB", "AA01A");
  original.ArrayField("Diagnosis").push_back("J189");
  original.AddError(GroupingError("PLUGIN", "x"));
  Episode copy = original;
  copy.SetField("TKB", "BB02B");
  copy.ArrayField("Diagnosis").push_back("I10");
  EXPECT_TRUE(copy.success);
  EXPECT_EQ(copy.errors.size(), 1u);
  EXPECT_EQ(original.FieldAt("TKB"), "AA01A");
  EXPECT_EQ(original.FindArrayField("Diagnosis")->size(), 1u);
}

TEST(SpellTest, ReportsThroughItselfUntilAModePointsElsewhere) {
  Spell spell;
  EXPECT_EQ(spell.reportingEpisode, &spell);
  EXPECT_FALSE(spell.success);
  EXPECT_TRUE(spell.episodes.empty());
  EXPECT_TRUE(spell.procedureEpisodes.empty());
  spell.SetField("TKB", "AA01A");
  EXPECT_EQ(spell.reportingEpisode->FieldAt("TKB"), "AA01A");
}

}  // namespace
}  // namespace tkb
