// JsonWriter writes compact JSON (no white space between tokens) straight into an OutputBuffer,
// for the response and the schema. Strings are escaped as the protocol requires: `"` and `\`
// with a backslash, 0x08, 0x09, 0x0A, 0x0C and 0x0D as \b \t \n \f \r, every other byte below
// 0x20 as \u00XX with upper-case hex digits; every other byte, 0x80 and above included, is copied
// unchanged and nothing is validated as UTF-8. Strings may hold NUL bytes.
//
// A string is scanned once and copied into the buffer in runs between the bytes it escapes, so
// the common text (a code, a number, an item name) is one bounded copy.
//
// The calls must form one well-nested value (the writer does not check); the OutputBuffer must
// outlive the writer and is finished by the caller.
#ifndef TKBGROUP_PLUGIN_JSON_WRITER_H_
#define TKBGROUP_PLUGIN_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "plugin/output_buffer.h"

namespace tkb {

class JsonWriter {
 public:
  explicit JsonWriter(OutputBuffer* out) : out_(*out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void StartObject() { Open('{', /*array=*/false); }
  void EndObject() { Close('}'); }
  void StartArray() { Open('[', /*array=*/true); }
  void EndArray() { Close(']'); }
  void Key(std::string_view key) { String(key); }
  void String(std::string_view text) {
    Separate();
    WriteString(text);
  }
  void Bool(bool value) {
    Separate();
    if (value) {
      out_.Write("true", 4);
    } else {
      out_.Write("false", 5);
    }
  }
  void Int(int64_t value);
  void Null() {
    Separate();
    out_.Write("null", 4);
  }
  // The buffer's count has reached its limit (see OutputBuffer): what follows is dropped.
  bool full() const { return out_.full(); }

  // A member whose value is a string.
  void Member(std::string_view key, std::string_view text) {
    Key(key);
    String(text);
  }

 private:
  // One open object or array: how many values (keys included, in an object) it holds so far.
  struct Level {
    bool array;
    uint32_t values;
  };
  // The documents written nest at most six deep; deeper ones go on in the heap.
  static constexpr size_t kInlineLevels = 16;

  Level& Top() { return depth_ <= kInlineLevels ? levels_[depth_ - 1] : deepLevels_.back(); }

  // The separator before a value: "," between elements and members, ":" after a key.
  void Separate() {
    if (depth_ == 0) return;
    Level& level = Top();
    if (level.values > 0) out_.Put(level.array || level.values % 2 == 0 ? ',' : ':');
    ++level.values;
  }

  void Open(char bracket, bool array) {
    Separate();
    out_.Put(bracket);
    ++depth_;
    if (depth_ <= kInlineLevels) {
      levels_[depth_ - 1] = Level{array, 0};
    } else {
      deepLevels_.push_back(Level{array, 0});
    }
  }

  void Close(char bracket) {
    if (depth_ > kInlineLevels) deepLevels_.pop_back();
    --depth_;
    out_.Put(bracket);
  }

  static bool NeedsEscapes(std::string_view text);
  void WriteString(std::string_view text);
  // Any text, byte by byte: runs of plain bytes copied, the others escaped.
  void WriteEscaped(std::string_view text);

  OutputBuffer& out_;
  size_t depth_ = 0;
  Level levels_[kInlineLevels];
  std::vector<Level> deepLevels_;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_JSON_WRITER_H_
