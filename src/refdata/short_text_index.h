// ShortTextIndex finds texts of at most eight bytes (nearly every code of the reference data) in
// a compact open-addressed table. The text itself, packed into one word with its length, is the
// key, so a lookup in a table of any size probes a few contiguous slots, mostly at the cost of one
// cache miss, and never reads the text of another key; a text that is absent costs no more.
//
// It is filled once from a complete table (Reserve, then Insert for every short key) and then
// only read. Longer texts are not indexed: IsIndexable tells the caller to look them up in the
// table the index was built from. A View is a copy of what a lookup reads besides the slots, for
// a record that probes one index often (a rule and its list) to keep beside itself, so that the
// probe does not first fetch the index from wherever its table lies; it is valid as long as the
// index is not changed.
#ifndef TKBGROUP_REFDATA_SHORT_TEXT_INDEX_H_
#define TKBGROUP_REFDATA_SHORT_TEXT_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "refdata/store_memory.h"

namespace tkb {

template <typename Payload>
class ShortTextIndex {
 public:
  static constexpr size_t kMaxLength = 8;

  static bool IsIndexable(std::string_view text) { return text.size() <= kMaxLength; }

 private:
  struct Slot;

 public:
  class View {
   public:
    View() = default;
    // False for the view of no index.
    bool valid() const { return slots_ != nullptr; }
    // As ShortTextIndex::Find; the view must be valid.
    const Payload* Find(std::string_view key) const {
      const uint64_t word = Word(key);
      const uint32_t length = static_cast<uint32_t>(key.size());
      for (size_t slot = Home(word, length, shift_);; slot = (slot + 1) & mask_) {
        const Slot& entry = slots_[slot];
        if (entry.word == word && entry.length == length) return &entry.payload;
        if (entry.length == kEmpty) return nullptr;
      }
    }

    // Starts fetching the slot where a lookup of `key` begins; the view must be valid.
    void Prefetch(std::string_view key) const {
      __builtin_prefetch(&slots_[Home(Word(key), static_cast<uint32_t>(key.size()), shift_)]);
    }

   private:
    friend class ShortTextIndex;
    View(const Slot* slots, size_t mask, unsigned shift)
        : slots_(slots), mask_(mask), shift_(shift) {}
    const Slot* slots_ = nullptr;
    size_t mask_ = 0;
    unsigned shift_ = 64;
  };

  // The view of this index; not valid while the index is empty.
  View view() const { return slots_.empty() ? View() : View(slots_.data(), mask_, shift_); }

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
    size_t slot = Home(word, length, shift_);
    while (slots_[slot].length != kEmpty) slot = (slot + 1) & mask_;
    slots_[slot] = Slot{word, length, payload};
  }

  // The payload of `key` (which must be indexable), or null.
  const Payload* Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    return view().Find(key);
  }

 private:
  static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

  struct Slot {
    uint64_t word;    // the bytes of the key, first byte lowest, zero above its length
    uint32_t length;  // kEmpty for a free slot
    Payload payload;
  };

  static uint64_t Byte(const char* at) {
    return static_cast<uint64_t>(static_cast<unsigned char>(*at));
  }
  static uint64_t FourBytes(const char* at) {
    return Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | Byte(at + 3) << 24;
  }

  // The key of at most eight bytes in one word, first byte lowest. Every length is read in at
  // most two loads that may overlap: bytes read twice land on the same bits.
  static uint64_t Word(std::string_view key) {
    const char* text = key.data();
    const size_t size = key.size();
    if (size >= 4) return FourBytes(text) | FourBytes(text + size - 4) << (8 * (size - 4));
    if (size == 0) return 0;
    return Byte(text) | Byte(text + size / 2) << (8 * (size / 2)) |
           Byte(text + size - 1) << (8 * (size - 1));
  }

  // Fibonacci hashing of word and length: the high bits of the product pick the slot.
  static size_t Home(uint64_t word, uint32_t length, unsigned shift) {
    const uint64_t mixed = (word ^ (static_cast<uint64_t>(length) << 59)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(mixed >> shift);
  }

  StoreVector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_SHORT_TEXT_INDEX_H_
