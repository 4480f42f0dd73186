#include "summary.h"

#include <gtest/gtest.h>

#include "work.h"

namespace tkbtool {
namespace {

// Counts as a lookup for each key would add them: what the walk over both maps must give.
Counts AddedOneByOne(const Counts& from, Counts into) {
  for (const auto& [key, count] : from) into[key] += count;
  return into;
}

TEST(SummaryTest, MergingAddsEveryKeyWhereverItFalls) {
  // clang-format off
  const struct { const char* name; Counts from, into; } kCases[] = {
      {"into nothing",          {{"AA01A", 2}, {"HT01A", 1}}, {}},
      {"nothing into some",     {},                           {{"AA01A", 2}}},
      {"the same keys",         {{"AA01A", 2}, {"HT01A", 1}}, {{"AA01A", 5}, {"HT01A", 7}}},
      {"interleaved",           {{"AB", 1}, {"AD", 1}, {"AF", 1}}, {{"AA", 1}, {"AC", 1}, {"AE", 1}, {"AG", 1}}},
      {"before and after all",  {{"A", 3}, {"Z", 4}},         {{"M", 1}, {"N", 2}}},
      {"a prefix of another",   {{"UZ01", 1}, {"UZ01Z", 2}},  {{"UZ01Z", 1}, {"UZ01ZZ", 1}}},
      {"runs of new and known", {{"B1", 1}, {"B2", 1}, {"C", 1}, {"D1", 1}, {"D2", 1}}, {{"C", 9}}},
  };
  // clang-format on
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Summary into, from;
    into.episodeTkbs = c.into;
    from.episodeTkbs = c.from;
    from.spellsBy[kGrouped] = 3;
    into.Merge(from);
    EXPECT_EQ(into.episodeTkbs, AddedOneByOne(c.from, c.into));
    EXPECT_EQ(into.spellsBy[kGrouped], 3u);
  }
}

// A worker sends its batches' outcomes with each result and their keyed counts once at the end;
// the parent must arrive at what it would by merging each batch whole.
TEST(SummaryTest, TalliesSentAtTheEndAddUpToTheBatchesMergedWhole) {
  Summary batches[3];
  batches[0].spellsBy[kGrouped] = 2;
  batches[0].spellTkbs = {{"FZ91A", 1}, {"HT01A", 1}};
  batches[0].errors = {{{"SEX", "is invalid"}, 1}};
  batches[1].spellsBy[kUngroupableWithErrors] = 1;
  batches[1].spellTkbs = {{"UZ01Z", 1}};
  batches[1].errors = {{{"SEX", "is invalid"}, 2}, {{"", "no episodes"}, 1}};
  batches[1].prices.byChapter = {{"U", {1, 0}}};
  batches[2].spellsBy[kGrouped] = 1;
  batches[2].spellTkbs = {{"HT01A", 1}};
  batches[2].prices.byChapter = {{"H", {1, 150000}}};
  batches[2].prices.unpricedByReason = {{"UZ01Z", 1}};

  Summary whole, parent, worker;
  for (Summary batch : batches) {
    whole.Merge(batch);
    batch.MoveTalliesInto(&worker);
    EXPECT_TRUE(batch.spellTkbs.empty() && batch.errors.empty() && batch.prices.byChapter.empty());
    std::string wire;
    BatchResult result;
    result.summary = batch;
    EncodeResult(result, &wire);
    ASSERT_TRUE(DecodeResult(wire, &result));
    parent.Merge(result.summary);
  }
  std::string wire;
  EncodeSummary(worker, &wire);
  Summary tallies;
  ASSERT_TRUE(DecodeSummary(wire, &tallies));
  EXPECT_FALSE(DecodeSummary(wire.substr(0, wire.size() - 1), &tallies));
  ASSERT_TRUE(DecodeSummary(wire, &tallies));
  parent.MergeTallies(tallies);

  EXPECT_EQ(parent.SpellSum(), whole.SpellSum());
  EXPECT_EQ(parent.spellTkbs, whole.spellTkbs);
  EXPECT_EQ(parent.errors, whole.errors);
  EXPECT_EQ(parent.prices.Text(), whole.prices.Text());
  EXPECT_EQ(parent.prices.unpricedByReason, whole.prices.unpricedByReason);
}

}  // namespace
}  // namespace tkbtool
