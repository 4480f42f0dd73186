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

#include "plugin/output_buffer.h"
#include "plugin/text_bytes.h"

namespace tkb {

// A member name as JSON with its quotes and colon (`"Name":`), made once for a name written over
// and over, so that it is copied in one piece. The maker escapes it; the writer copies it as it is.
class JsonKey {
 public:
  constexpr explicit JsonKey(std::string_view json) : json_(json) {}
  constexpr std::string_view json() const { return json_; }

 private:
  std::string_view json_;
};

class JsonWriter {
 public:
  explicit JsonWriter(OutputBuffer* out) : out_(*out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void StartObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void StartArray() { Open('['); }
  void EndArray() { Close(']'); }
  // A key is written with its colon, so the value after it needs no separator.
  void Key(std::string_view key) {
    if (comma_) out_.Put(',');
    WriteString(key);
    out_.Put(':');
    comma_ = false;
  }
  void Key(JsonKey key) {
    if (comma_) out_.Put(',');
    out_.Write(key.json().data(), static_cast<uint32_t>(key.json().size()));
    comma_ = false;
  }
  // A member whose value is true or false.
  void BoolMember(JsonKey key, bool value) {
    Key(key);
    Bool(value);
  }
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
  // The same member of a made key: the separator, the key and a value with nothing to escape go
  // into the buffer in one piece when they fit.
  void Member(JsonKey key, std::string_view text) {
    const std::string_view name = key.json();
    const size_t size = text.size();
    const size_t start = comma_ ? 1 : 0;
    const size_t total = start + name.size() + size + 2;
    if (!NeedsJsonEscapes(text)) {
      if (char* place = out_.Reserve(total)) {
        place[0] = ',';  // overwritten by the key when no separator is due
        CopyText(place + start, name.data(), name.size());
        place += start + name.size();
        place[0] = '"';
        CopyText(place + 1, text.data(), size);
        place[size + 1] = '"';
        comma_ = true;
        return;
      }
    }
    MemberInPieces(key, text);
  }

 private:
  // The "," before a value that follows another in its array, or a member that follows another
  // in its object. A closed object or array is a value of its parent, so the next one there
  // always needs one: no stack of levels is kept.
  void Separate() {
    if (comma_) out_.Put(',');
    comma_ = true;
  }

  void Open(char bracket) {
    Separate();
    out_.Put(bracket);
    comma_ = false;
  }

  void Close(char bracket) {
    out_.Put(bracket);
    comma_ = true;
  }

  void WriteString(std::string_view text);
  // Member(key, text) when the text has bytes to escape or the member does not fit whole.
  void MemberInPieces(JsonKey key, std::string_view text);
  // Any text, byte by byte: runs of plain bytes copied, the others escaped.
  void WriteEscaped(std::string_view text);

  OutputBuffer& out_;
  bool comma_ = false;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_JSON_WRITER_H_
