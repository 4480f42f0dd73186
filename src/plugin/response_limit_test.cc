// A response longer than the largest count the host interface can return. A request may name one
// long list as an extra item many times over, so a small request can ask for terabytes: the
// count must stop at its limit instead of wrapping (a wrapped count makes a cut text look whole).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/json_writer.h"
#include "plugin/output_buffer.h"
#include "plugin/response_writer.h"

namespace tkb {
namespace {

TEST(ResponseLimitTest, TheCountStopsAtItsLimit) {
  const struct {
    uint32_t capacity;
    uint32_t limit;
    int puts;
    uint32_t count;    // after Finish
    std::string text;  // the buffer up to its NUL
  } kCases[] = {
      {4, 10, 3, 4, "abc"},   {4, 10, 4, 4, "abc"},     {4, 10, 9, 9, "abc"},
      {4, 10, 10, 10, "abc"}, {4, 10, 1000, 10, "abc"}, {10, 10, 1000, 10, "abcdefghi"},
      {0, 10, 1000, 10, ""},
  };
  for (const auto& test : kCases) {
    std::vector<char> buffer(test.capacity + 1, '#');
    OutputBuffer out(buffer.data(), test.capacity, test.limit);
    for (int i = 0; i < test.puts; ++i) out.Put(static_cast<char>('a' + i % 26));
    EXPECT_EQ(out.full(), static_cast<uint32_t>(test.puts) >= test.limit) << test.puts;
    EXPECT_EQ(out.Finish(), test.count) << test.capacity << " " << test.puts;
    if (test.capacity > 0) {
      EXPECT_EQ(std::string(buffer.data()), test.text);
    }
    EXPECT_EQ(buffer[test.capacity], '#');
  }
}

// The response of one episode whose list item the request names `times` times as an extra item,
// through a buffer of `capacity` bytes whose count stops at `limit`.
uint32_t Respond(size_t times, uint32_t capacity, uint32_t limit, std::string* text) {
  Spell spell;
  spell.episodes.emplace_back();
  spell.episodes.back().SetField("Id", "1");
  spell.episodes.back().ArrayField("Invest").assign(1000, "01");
  const FieldList none;
  const ItemNames names(times, "Invest");
  ResponseItems items;
  items.spellItems = &none;
  items.episodeItems = &none;
  items.extraEpisodeItems = &names;
  std::vector<char> buffer(capacity);
  OutputBuffer out(buffer.data(), capacity, limit);
  JsonWriter writer(&out);
  WriteResponse(spell, &items, &writer);
  const uint32_t count = out.Finish();
  text->assign(buffer.data());
  return count;
}

TEST(ResponseLimitTest, AResponseBeyondTheLimitIsCutAndCountedAtTheLimit) {
  constexpr uint32_t kLimit = 1 << 20;
  constexpr uint32_t kCapacity = 64 * 1024;
  // A million names of a 5 kB list: 5 GB, were it written.
  std::string cut;
  EXPECT_EQ(Respond(1000000, kCapacity, kLimit, &cut), kLimit);
  // Its start is the start of the whole response.
  std::string whole;
  const uint32_t wholeCount = Respond(400, 4 * kLimit, OutputBuffer::kCountLimit, &whole);
  ASSERT_EQ(wholeCount, whole.size() + 1);
  ASSERT_GT(whole.size(), kLimit);
  EXPECT_EQ(cut, whole.substr(0, kCapacity - 1));
}

}  // namespace
}  // namespace tkb
