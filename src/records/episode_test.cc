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
  EXPECT_TRUE(episode.Texts().empty());
  EXPECT_TRUE(episode.Lists().empty());
}

TEST(EpisodeTest, IndexedAccessCreatesLookupDoesNot) {
  Episode episode;
  EXPECT_EQ(episode.FindField("PDiag"), nullptr);
  EXPECT_EQ(episode.FindArrayField("Diagnosis"), nullptr);
  EXPECT_EQ(episode.FieldOrEmpty("PDiag"), "");
  EXPECT_TRUE(episode.Texts().empty());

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
  for (const auto& entry : episode.Texts()) order.push_back(entry.first);
  EXPECT_EQ(order, (std::vector<std::string>{"Z", "a", "ab", "a\x7f", "b", "\xc3\xa9"}));
}

TEST(EpisodeTest, NamesMayHoldNulBytes) {
  Episode episode;
  episode.SetField(std::string_view("A\0B", 3), "1");
  episode.SetField("A", "2");
  EXPECT_EQ(episode.Texts().size(), 2u);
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

// Items of the vocabulary live in slots by id, other names by name: both ways reach one item,
// and both list every item the record holds, in name order.
TEST(EpisodeTest, AnIdAndItsNameReachTheSameItem) {
  Episode episode;
  episode.SetField(ItemId::kTKB, "AA01A");
  episode.SetField("Unknown", "1");
  episode.ArrayField("Diagnosis").push_back("J189");
  EXPECT_EQ(episode.FieldAt("TKB"), "AA01A");
  ASSERT_NE(episode.FindArrayField(ItemId::kDiagnosis), nullptr);
  EXPECT_EQ(*episode.FindArrayField(ItemId::kDiagnosis), TextList{"J189"});
  EXPECT_EQ(episode.FindField(ItemId::kDiagnosis), nullptr);
  EXPECT_EQ(episode.Texts(), (FieldMap{{"TKB", "AA01A"}, {"Unknown", "1"}}));
  EXPECT_EQ(episode.Lists(), (ArrayFieldMap{{"Diagnosis", {"J189"}}}));
}

// The rules and steps keep references to items while they add others, so no item may move, not
// in a record that grows past any chunk of slots, nor when the record itself is moved.
TEST(EpisodeTest, ReferencesToItemsStayValidAsItemsAreAdded) {
  std::vector<Episode> episodes(1);
  Episode& episode = episodes[0];
  std::string& first = episode.Field(ItemId::kTKB);
  TextList& list = episode.ArrayField(ItemId::kBP);
  first = "AA01A";
  for (size_t id = 0; id < kItemCount; ++id) {
    episode.Field(static_cast<ItemId>(id)).append("x");
    episode.ArrayField(static_cast<ItemId>(id)).push_back("y");
  }
  EXPECT_EQ(&first, episode.FindField("TKB"));
  EXPECT_EQ(first, "AA01Ax");
  EXPECT_EQ(&list, episode.FindArrayField("BP"));
  const std::string* moved = &first;
  episodes.emplace_back();  // moves the first episode
  EXPECT_EQ(episodes[0].FindField(ItemId::kTKB), moved);
  EXPECT_EQ(episodes[0].Texts().size(), kItemCount);
}

// A record's slots are reused by the next record once it is gone: the values must come back empty.
TEST(EpisodeTest, AFreshRecordHoldsNothingOfAnEarlierOne) {
  {
    Episode earlier;
    earlier.SetField(ItemId::kTKB, "a text too long to be kept in place");
    earlier.ArrayField(ItemId::kDiagnosis) = {"J189", "I10"};
  }
  Episode later;
  EXPECT_EQ(later.Field(ItemId::kAge), "");
  EXPECT_TRUE(later.ArrayField(ItemId::kProcedure).empty());
  EXPECT_EQ(later.Texts(), (FieldMap{{"Age", ""}}));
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
