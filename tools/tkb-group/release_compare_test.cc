#include "release_compare.h"

#include <gtest/gtest.h>

namespace tkbtool {
namespace {

SpellGrouping Grouping(Outcome outcome, const std::string& tkb, std::vector<std::string> episodes,
                       const std::string& flag = "D") {
  SpellGrouping grouping;
  grouping.spellId = "S1";
  grouping.mode = "APC";
  grouping.outcome = outcome;
  grouping.tkb = tkb;
  grouping.flag = outcome == kRejected ? "" : flag;
  grouping.episodeTkbs = std::move(episodes);
  return grouping;
}

TEST(ReleaseComparisonTest, WhatCountsAsAChange) {
  struct Case {
    const char* what;
    SpellGrouping a, b;
    const char* changed;
    const char* episodesChanged;
    uint64_t newlyUngroupable, newlyGrouped;
  };
  const Case cases[] = {
      {"the same", Grouping(kGrouped, "DZ11A", {"DZ11A"}), Grouping(kGrouped, "DZ11A", {"DZ11A"}),
       "false", "0", 0, 0},
      {"an episode only", Grouping(kGrouped, "HT01A", {"HT01A", "LA04Z"}),
       Grouping(kGrouped, "HT01A", {"HT01A", "UZ01Z"}), "true", "1", 0, 0},
      {"the flag only", Grouping(kGrouped, "DZ11A", {"DZ11A"}, "D"),
       Grouping(kGrouped, "DZ11A", {"DZ11A"}, "P"), "true", "0", 0, 0},
      {"to UZ01Z", Grouping(kGrouped, "LA04Z", {"LA04Z"}),
       Grouping(kUngroupableWithoutErrors, "UZ01Z", {"UZ01Z"}), "true", "1", 1, 0},
      {"to no answer", Grouping(kGrouped, "LA04Z", {"LA04Z"}), Grouping(kRejected, "", {}), "true",
       "1", 1, 0},
      {"from UZ01Z with errors", Grouping(kUngroupableWithErrors, "UZ01Z", {"UZ01Z"}),
       Grouping(kGrouped, "LA04Z", {"LA04Z"}), "true", "1", 0, 1},
      {"to another error group", Grouping(kGrouped, "LA04Z", {"LA04Z"}),
       Grouping(kOtherErrorGroup, "UZ14Z", {"UZ14Z"}), "true", "1", 0, 0},
  };
  for (const Case& c : cases) {
    ReleaseComparison comparison;
    std::vector<std::string> cells;
    comparison.Add(c.a, c.b, &cells);
    ASSERT_EQ(cells.size(), ReleaseComparison::Columns(false).size()) << c.what;
    EXPECT_EQ(cells[8], c.changed) << c.what;
    EXPECT_EQ(cells[10], c.episodesChanged) << c.what;
    EXPECT_EQ(comparison.total().newlyUngroupable, c.newlyUngroupable) << c.what;
    EXPECT_EQ(comparison.total().newlyGrouped, c.newlyGrouped) << c.what;
    EXPECT_EQ(comparison.Transitions().size(), c.a.tkb == c.b.tkb ? 0u : 1u) << c.what;
  }
}

TEST(ReleaseComparisonTest, GroupingsCrossTheWireWhateverTheirBytes) {
  SpellGrouping odd = Grouping(kGrouped, "WF01B;WF02B", {"WF01B", "", "WF02B"}, "O;;P");
  odd.spellId = std::string("12:3\n\0x", 7);
  odd.pricing = odd.priced = true;
  odd.price = 123456;
  SpellGrouping unpriced = Grouping(kRejected, "", {});
  unpriced.pricing = true;
  unpriced.unpriced = "Rejected";
  std::string wire;
  AppendEncodedGrouping(odd, &wire);
  AppendEncodedGrouping(unpriced, &wire);
  std::vector<SpellGrouping> back;
  ASSERT_TRUE(DecodeGroupings(wire, &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].spellId, odd.spellId);
  EXPECT_EQ(back[0].episodeTkbs, odd.episodeTkbs);
  EXPECT_EQ(back[0].flag, "O;;P");
  EXPECT_EQ(back[0].price, 123456);
  EXPECT_TRUE(back[0].priced);
  EXPECT_EQ(back[1].outcome, kRejected);
  EXPECT_FALSE(back[1].priced);
  EXPECT_EQ(back[1].unpriced, "Rejected");
  // A wire cut anywhere is refused, never read as fewer spells.
  for (size_t length = 1; length < wire.size(); ++length) {
    std::vector<SpellGrouping> cut;
    if (DecodeGroupings(wire.substr(0, length), &cut)) {
      EXPECT_EQ(cut.size(), 1u) << length;  // only at the end of the first one
    }
  }
}

TEST(ReleaseComparisonTest, ReadsTheSpellsOwnTkbElseItsEpisodes) {
  struct Case {
    const char* response;
    const char* tkb;
    const char* flag;
    size_t episodes;
  };
  const Case cases[] = {
      {R"({"TKB":"DZ11A","GroupingMethodFlag":"D","Episodes":[{"TKB":"DZ11B"},{"TKB":"DZ11A"}]})",
       "DZ11A", "D", 2},
      {R"({"Episodes":[{"TKB":"WF01B","GroupingMethodFlag":"O"},{"TKB":"WF02B"}]})", "WF01B;WF02B",
       "O;", 2},
      {R"({"Episodes":[]})", "", "", 0},
      {"not json", "", "", 0},
  };
  for (const Case& c : cases) {
    SpellGrouping grouping;
    ReadSpellGrouping(c.response, &grouping);
    EXPECT_EQ(grouping.tkb, c.tkb) << c.response;
    EXPECT_EQ(grouping.flag, c.flag) << c.response;
    EXPECT_EQ(grouping.episodeTkbs.size(), c.episodes) << c.response;
  }
}

}  // namespace
}  // namespace tkbtool
