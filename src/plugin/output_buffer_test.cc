#include "plugin/output_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/json_writer.h"

namespace tkb {
namespace {

// Puts `text` into a buffer of `capacity` bytes inside a larger sentinel-filled area, so that a
// write beyond the capacity shows.
struct Outcome {
  uint32_t count;
  std::string area;  // the whole area after finishing
};

constexpr uint32_t kSlack = 4;

Outcome PutAndFinish(const std::string& text, uint32_t capacity) {
  std::string area(capacity + kSlack, '#');
  OutputBuffer out(&area[0], capacity);
  for (char c : text) out.Put(c);
  EXPECT_EQ(out.count(), text.size());
  uint32_t count = out.Finish();
  return {count, area};
}

TEST(OutputBufferTest, StoresWhatFitsAndCountsEverything) {
  struct Case {
    const char* text;
    uint32_t capacity;
    uint32_t count;
    std::string stored;  // the first capacity bytes after finishing
  };
  const Case cases[] = {
      {"abc", 10, 4, std::string("abc\0######", 10)},
      {"abc", 4, 4, std::string("abc\0", 4)},  // one byte longer than the text: whole
      {"abc", 3, 3, std::string("ab\0", 3)},   // exactly as long: last character cut
      {"abc", 2, 3, std::string("a\0", 2)},
      {"abc", 1, 3, std::string("\0", 1)},
      {"abc", 0, 3, ""},  // nothing stored, the count still returned
      {"", 1, 1, std::string("\0", 1)},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.capacity));
    Outcome outcome = PutAndFinish(c.text, c.capacity);
    EXPECT_EQ(outcome.count, c.count);
    EXPECT_EQ(outcome.area.substr(0, c.capacity), c.stored);
    EXPECT_EQ(outcome.area.substr(c.capacity), std::string(kSlack, '#'));
  }
}

// Write is Put of each byte: the same bytes stored, the same count, at every capacity and limit
// a run of bytes can straddle.
TEST(OutputBufferTest, WritingARunEqualsPuttingItsBytes) {
  const std::string pieces[] = {"ab", "", "cde", "f"};
  for (uint32_t capacity = 0; capacity <= 8; ++capacity) {
    for (uint32_t limit = capacity; limit <= 9; ++limit) {
      SCOPED_TRACE(std::to_string(capacity) + " bytes, limit " + std::to_string(limit));
      std::string putArea(capacity + kSlack, '#'), writeArea(capacity + kSlack, '#');
      OutputBuffer put(&putArea[0], capacity, limit), written(&writeArea[0], capacity, limit);
      for (const std::string& piece : pieces) {
        for (char c : piece) put.Put(c);
        written.Write(piece.data(), static_cast<uint32_t>(piece.size()));
        EXPECT_EQ(written.count(), put.count());
        EXPECT_EQ(written.full(), put.full());
      }
      EXPECT_EQ(written.Finish(), put.Finish());
      EXPECT_EQ(writeArea, putArea);
    }
  }
}

TEST(OutputBufferTest, ReservesOnlyWhatFitsWhole) {
  std::string area(6 + kSlack, '#');
  OutputBuffer out(&area[0], 6);
  char* place = out.Reserve(4);
  ASSERT_EQ(place, &area[0]);
  std::memcpy(place, "abcd", 4);
  EXPECT_EQ(out.count(), 4u);
  EXPECT_EQ(out.Reserve(3), nullptr);  // one byte short: nothing reserved, nothing counted
  EXPECT_EQ(out.count(), 4u);
  out.Write("efg", 3);
  EXPECT_EQ(out.Reserve(1), nullptr);  // past the capacity
  EXPECT_EQ(out.Finish(), 7u);
  EXPECT_EQ(area, std::string("abcde\0", 6) + std::string(kSlack, '#'));
  OutputBuffer none(nullptr, 100);
  EXPECT_EQ(none.Reserve(1), nullptr);
}

TEST(OutputBufferTest, NullBufferStoresNothing) {
  OutputBuffer out(nullptr, 100);
  out.Put('x');
  out.Put('y');
  EXPECT_EQ(out.Finish(), 2u);
}

// What JsonWriter makes of one string value.
std::string Quoted(const std::string& text) {
  std::string area(256, '\0');
  OutputBuffer out(&area[0], static_cast<uint32_t>(area.size()));
  {
    JsonWriter writer(&out);
    writer.String(text);
  }
  uint32_t count = out.Finish();
  return area.substr(0, count - 1);
}

TEST(JsonWriterTest, EscapesControlBytesAndCopiesEverythingElse) {
  struct Case {
    std::string text;
    std::string json;
  };
  // clang-format off
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"\"", "\"\\\"\""},
      {"\\", "\"\\\\\""},
      {"/", "\"/\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\x01\x0b\x0e\x1a\x1f", "\"\\u0001\\u000B\\u000E\\u001A\\u001F\""},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      // Not UTF-8: copied as they stand.
      {"\x80\xff\xc3", "\"\x80\xff\xc3\""},
      {"\xed\xa0\x80", "\"\xed\xa0\x80\""},
      {"", "\"\""},
      // Escapes between runs of plain bytes, and at both ends.
      {"\nab\"cd\x01" "ef\\", "\"\\nab\\\"cd\\u0001ef\\\\\""},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.text), c.json);
}

TEST(JsonWriterTest, WritesCompactStructures) {
  std::string area(256, '\0');
  OutputBuffer out(&area[0], static_cast<uint32_t>(area.size()));
  JsonWriter writer(&out);
  writer.StartObject();
  writer.Member("a", "1");
  writer.Key("b");
  writer.StartArray();
  writer.Int(-3);
  writer.Bool(true);
  writer.Bool(false);
  writer.StartObject();
  writer.EndObject();
  writer.EndArray();
  writer.Key(std::string_view());
  writer.String(std::string_view());
  writer.EndObject();
  uint32_t count = out.Finish();
  EXPECT_EQ(area.substr(0, count), std::string(R"({"a":"1","b":[-3,true,false,{}],"":""})") + '\0');
}

// A member of a made key is the same bytes as one of a plain key, at every capacity and count
// limit the member can straddle, the first member of an object and a later one alike.
TEST(JsonWriterTest, AMadeKeyWritesWhatAPlainKeyWrites) {
  const std::string texts[] = {"", "K401", "a\"b", std::string("\0\n", 2)};
  const JsonKey made("\"TKB\":");
  for (const std::string& text : texts) {
    for (uint32_t capacity = 0; capacity <= 24; ++capacity) {
      for (uint32_t limit : {capacity, capacity + 1, capacity + 7, OutputBuffer::kCountLimit}) {
        SCOPED_TRACE(Quoted(text) + " in " + std::to_string(capacity) + ", limit " +
                     std::to_string(limit));
        std::string plainArea(capacity + kSlack, '#'), madeArea(capacity + kSlack, '#');
        OutputBuffer plainOut(&plainArea[0], capacity, limit),
            madeOut(&madeArea[0], capacity, limit);
        JsonWriter plain(&plainOut), withMade(&madeOut);
        plain.StartObject();
        withMade.StartObject();
        for (int member = 0; member < 2; ++member) {
          plain.Member("TKB", text);
          withMade.Member(made, text);
          EXPECT_EQ(madeOut.count(), plainOut.count());
        }
        plain.Key("TKB");
        withMade.Key(made);
        plain.Bool(true);
        withMade.Bool(true);
        plain.EndObject();
        withMade.EndObject();
        EXPECT_EQ(madeOut.Finish(), plainOut.Finish());
        EXPECT_EQ(madeArea, plainArea);
      }
    }
  }
}

TEST(JsonWriterTest, NestsBeyondItsPreparedDepth) {
  std::string area(256, '\0');
  OutputBuffer out(&area[0], static_cast<uint32_t>(area.size()));
  JsonWriter writer(&out);
  for (int i = 0; i < 40; ++i) writer.StartArray();
  for (int i = 0; i < 40; ++i) writer.EndArray();
  EXPECT_EQ(out.Finish(), 81u);
  EXPECT_EQ(area.substr(0, 80), std::string(40, '[') + std::string(40, ']'));

  // Each level keeps its own count of elements, the deep ones too.
  std::string deep(1024, '\0');
  OutputBuffer deepOut(&deep[0], static_cast<uint32_t>(deep.size()));
  JsonWriter deepWriter(&deepOut);
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    deepWriter.StartArray();
    deepWriter.Int(i);
    expected += (i == 0 ? "[" : ",[") + std::to_string(i);
  }
  for (int i = 0; i < 40; ++i) {
    deepWriter.EndArray();
    if (i < 39) deepWriter.Bool(i % 2 == 0);
    expected += std::string("]") + (i == 39 ? "" : i % 2 == 0 ? ",true" : ",false");
  }
  const uint32_t deepCount = deepOut.Finish();
  EXPECT_EQ(deep.substr(0, deepCount - 1), expected);
}

}  // namespace
}  // namespace tkb
