#include "plugin/json_writer.h"

#include <cstdint>
#include <cstdio>

namespace tkb {
namespace {

// What each byte becomes inside a string: 0 copied as it is, 'u' as \u00XX, any other as a
// backslash and that character.
struct EscapeTable {
  char escape[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) escape[c] = 'u';
    escape[static_cast<unsigned char>('\b')] = 'b';
    escape[static_cast<unsigned char>('\t')] = 't';
    escape[static_cast<unsigned char>('\n')] = 'n';
    escape[static_cast<unsigned char>('\f')] = 'f';
    escape[static_cast<unsigned char>('\r')] = 'r';
    escape[static_cast<unsigned char>('"')] = '"';
    escape[static_cast<unsigned char>('\\')] = '\\';
  }
};
constexpr EscapeTable kEscapes;

}  // namespace

void JsonWriter::Int(int64_t value) {
  Separate();
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  out_.Write(digits, static_cast<uint32_t>(length));
}

void JsonWriter::WriteString(std::string_view text) {
  // Most texts are codes and names without a byte to escape, which go into the buffer in one
  // piece when they fit.
  const size_t size = text.size();
  if (!NeedsJsonEscapes(text)) {
    if (char* place = out_.Reserve(size + 2)) {
      place[0] = '"';
      CopyText(place + 1, text.data(), size);
      place[size + 1] = '"';
      return;
    }
  }
  WriteEscaped(text);
}

void JsonWriter::MemberInPieces(JsonKey key, std::string_view text) {
  Key(key);
  String(text);
}

void JsonWriter::WriteEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out_.Put('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const char escape = kEscapes.escape[c];
    if (escape == 0) continue;
    out_.Write(run, static_cast<uint32_t>(p - run));
    if (escape == 'u') {
      const char sequence[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out_.Write(sequence, sizeof sequence);
    } else {
      const char sequence[2] = {'\\', escape};
      out_.Write(sequence, sizeof sequence);
    }
    run = p + 1;
  }
  out_.Write(run, static_cast<uint32_t>(end - run));
  out_.Put('"');
}

}  // namespace tkb
