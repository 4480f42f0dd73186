// JsonWriter writes compact JSON (no white space between tokens) straight into an OutputBuffer,
// for the response and the schema. Strings are escaped as the protocol requires: `"` and `\`
// with a backslash, 0x08, 0x09, 0x0A, 0x0C and 0x0D as \b \t \n \f \r, every other byte below
// 0x20 as \u00XX with upper-case hex digits; every other byte, 0x80 and above included, is copied
// unchanged and nothing is validated as UTF-8. Strings may hold NUL bytes.
//
// The calls must form one well-nested value (the writer does not check); the OutputBuffer must
// outlive the writer and is finished by the caller.
#ifndef TKBGROUP_PLUGIN_JSON_WRITER_H_
#define TKBGROUP_PLUGIN_JSON_WRITER_H_

#include <rapidjson/allocators.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <string_view>

#include "plugin/output_buffer.h"

namespace tkb {

class JsonWriter {
 public:
  explicit JsonWriter(OutputBuffer* out)
      : sink_(out),
        levelAllocator_(levelArena_, sizeof(levelArena_)),
        writer_(sink_, &levelAllocator_, kNestingHint) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void StartObject() { writer_.StartObject(); }
  void EndObject() { writer_.EndObject(); }
  void StartArray() { writer_.StartArray(); }
  void EndArray() { writer_.EndArray(); }
  void Key(std::string_view key) { writer_.Key(DataOf(key), Length(key)); }
  void String(std::string_view text) { writer_.String(DataOf(text), Length(text)); }
  void Bool(bool value) { writer_.Bool(value); }
  void Int(int value) { writer_.Int(value); }
  // The buffer's count has reached its limit (see OutputBuffer): what follows is dropped.
  bool full() const { return sink_.full(); }

  // A member whose value is a string.
  void Member(std::string_view key, std::string_view text) {
    Key(key);
    String(text);
  }

 private:
  // The stream the RapidJSON writer puts its characters into. The writer flushes when the
  // outermost value closes; finishing the buffer is left to the caller, which knows when it is
  // done.
  class Sink {
   public:
    typedef char Ch;
    explicit Sink(OutputBuffer* out) : out_(out) {}
    void Put(char c) { out_->Put(c); }
    void Flush() {}
    bool full() const { return out_->full(); }

   private:
    OutputBuffer* out_;
  };

  using Writer = rapidjson::Writer<Sink, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                   rapidjson::MemoryPoolAllocator<>, rapidjson::kWriteNoFlags>;

  // The documents written nest at most six deep; the writer's nesting stack then lives in
  // levelArena_ and a response costs no allocation of its own (deeper nesting still works).
  static constexpr size_t kNestingHint = 8;

  static const char* DataOf(std::string_view text) {
    return text.data() == nullptr ? "" : text.data();
  }
  static rapidjson::SizeType Length(std::string_view text) {
    return static_cast<rapidjson::SizeType>(text.size());
  }

  Sink sink_;
  alignas(std::max_align_t) char levelArena_[512];
  rapidjson::MemoryPoolAllocator<> levelAllocator_;
  Writer writer_;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_JSON_WRITER_H_
