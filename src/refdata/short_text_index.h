// ShortTextIndex finds texts of at most eight bytes (nearly every code of the reference data) in
// a compact open-addressed table. The text itself, packed into one word with its length, is the
// key, so a lookup in a table of any size probes a few contiguous slots, mostly at the cost of one
// cache miss, and never reads the text of another key; a text that is absent costs no more.
//
// It is filled once from a complete table (Reserve, then Insert for every short key) and then
// only read. Longer texts are not indexed: IsIndexable tells the caller to look them up in the
// table the index was built from.
#ifndef TKBGROUP_REFDATA_SHORT_TEXT_INDEX_H_
#define TKBGROUP_REFDATA_SHORT_TEXT_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace tkb {

template <typename Payload>
class ShortTextIndex {
 public:
  static constexpr size_t kMaxLength = 8;

  static bool IsIndexable(std::string_view text) { return text.size() <= kMaxLength; }

  bool empty() const { return slots_.empty(); }

  void Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
  }

  // Sizes the table for `keys` keys, at most five eighths full; drops any earlier content.
  void Reserve(size_t keys) {
    size_t capacity = 8;
    unsigned bits = 3;
    while (capacity * 5 < keys * 8) {
      capacity *= 2;
      ++bits;
    }
    slots_.assign(capacity, Slot{0, kEmpty, Payload()});
    mask_ = capacity - 1;
    shift_ = 64 - bits;
  }

  // `key` must be indexable and not yet inserted, and no more keys may be inserted than were
  // reserved.
  void Insert(std::string_view key, Payload payload) {
    const uint64_t word = Word(key);
    const uint32_t length = static_cast<uint32_t>(key.size());
    size_t slot = Home(word, length);
    while (slots_[slot].length != kEmpty) slot = (slot + 1) & mask_;
    slots_[slot] = Slot{word, length, payload};
  }

  // The payload of `key` (which must be indexable), or null.
  const Payload* Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const uint64_t word = Word(key);
    const uint32_t length = static_cast<uint32_t>(key.size());
    for (size_t slot = Home(word, length);; slot = (slot + 1) & mask_) {
      const Slot& entry = slots_[slot];
      if (entry.word == word && entry.length == length) return &entry.payload;
      if (entry.length == kEmpty) return nullptr;
    }
  }

 private:
  static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

  struct Slot {
    uint64_t word;    // the bytes of the key, first byte lowest, zero above its length
    uint32_t length;  // kEmpty for a free slot
    Payload payload;
  };

  static uint64_t Word(std::string_view key) {
    uint64_t word = 0;
    for (size_t i = 0; i < key.size(); ++i) {
      word |= static_cast<uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
    }
    return word;
  }

  // Fibonacci hashing of word and length: the high bits of the product pick the slot.
  size_t Home(uint64_t word, uint32_t length) const {
    const uint64_t mixed = (word ^ (static_cast<uint64_t>(length) << 59)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> shift_);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_SHORT_TEXT_INDEX_H_
