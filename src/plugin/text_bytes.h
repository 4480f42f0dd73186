// The byte work of the JSON writer's common case, a short text with nothing to escape: the test
// for a byte that a JSON string must escape, and a copy of a short text, both done a word at a
// time. Most texts a response holds are codes, numbers and item names of 1 to 24 bytes, for which
// a byte loop or a call of memcpy costs more than the few loads and stores done here.
//
// Neither reads or writes a byte outside the ranges it is given; the ranges of a copy must not
// overlap.
#ifndef TKBGROUP_PLUGIN_TEXT_BYTES_H_
#define TKBGROUP_PLUGIN_TEXT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tkb {
namespace text_bytes {

constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t Load64(const char* from) {
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

inline uint32_t Load32(const char* from) {
  uint32_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// Nonzero exactly when a byte of `word` is below `limit` (at most 0x80): the lowest such byte
// borrows and keeps its high bit, while no byte at or above the limit can set its own.
inline uint64_t BytesBelow(uint64_t word, uint64_t limit) {
  return (word - kEachByte * limit) & ~word & kHighBits;
}

// Nonzero when a byte of `word` is below 0x20, '"' or '\\'.
inline uint64_t EscapedBytes(uint64_t word) {
  return BytesBelow(word, 0x20) | BytesBelow(word ^ (kEachByte * '"'), 1) |
         BytesBelow(word ^ (kEachByte * '\\'), 1);
}

}  // namespace text_bytes

// Whether `text` holds a byte that a JSON string escapes: one below 0x20, '"' or '\\'. A text of
// eight bytes or more is read in words, the last one overlapping the one before; a shorter one
// as two overlapping halves, or its bytes set in a word of plain ones.
inline bool NeedsJsonEscapes(std::string_view text) {
  using namespace text_bytes;
  const char* const bytes = text.data();
  const size_t size = text.size();
  if (size >= 8) {
    uint64_t escaped = 0;
    for (size_t at = 0; at + 8 < size; at += 8) escaped |= EscapedBytes(Load64(bytes + at));
    return (escaped | EscapedBytes(Load64(bytes + size - 8))) != 0;
  }
  if (size >= 4) {
    const uint64_t word = Load32(bytes) | uint64_t{Load32(bytes + size - 4)} << 32;
    return EscapedBytes(word) != 0;
  }
  if (size == 0) return false;
  constexpr uint64_t kPlainBytes = 0x6161616161000000ull;  // "aaaaa" above three bytes
  const uint64_t word = kPlainBytes | uint64_t{static_cast<unsigned char>(bytes[0])} |
                        uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8 |
                        uint64_t{static_cast<unsigned char>(bytes[size - 1])} << 16;
  return EscapedBytes(word) != 0;
}

// memcpy(to, from, size), in two overlapping loads and stores for up to 32 bytes.
inline void CopyText(char* to, const char* from, size_t size) {
  if (size >= 8) {
    if (size > 32) {
      std::memcpy(to, from, size);
    } else if (size > 16) {
      char head[16], tail[16];
      std::memcpy(head, from, 16);
      std::memcpy(tail, from + size - 16, 16);
      std::memcpy(to, head, 16);
      std::memcpy(to + size - 16, tail, 16);
    } else {
      const uint64_t head = text_bytes::Load64(from), tail = text_bytes::Load64(from + size - 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
    }
  } else if (size >= 4) {
    const uint32_t head = text_bytes::Load32(from), tail = text_bytes::Load32(from + size - 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_TEXT_BYTES_H_
