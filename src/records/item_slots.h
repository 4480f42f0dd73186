// ItemSlots holds the values of one kind (texts, or lists of texts) of one record, by item id
// (item_vocabulary.h): one byte per id tells where the value lives, and the values live in chunks
// of sixteen that never move, so a reference to a value stays valid for the life of the slots
// (moved slots take their chunks along). A request creates some fifty values per record, so the
// chunks of a finished record go to a free list of the thread, their values emptied but keeping
// their capacity, and the next record takes them from there instead of from the heap.
//
// Not thread-safe; a record belongs to one request. Copies are deep.
#ifndef TKBGROUP_RECORDS_ITEM_SLOTS_H_
#define TKBGROUP_RECORDS_ITEM_SLOTS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/item_vocabulary.h"
#include "records/thread_free_list.h"

namespace tkb {

template <typename T>
class ItemSlots {
 public:
  ItemSlots() { std::memset(place_, 0, sizeof place_); }
  ~ItemSlots() { Release(); }
  ItemSlots(const ItemSlots& other) : ItemSlots() { CopyFrom(other); }
  ItemSlots& operator=(const ItemSlots& other) {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }
  ItemSlots(ItemSlots&& other) noexcept : ItemSlots() { Take(other); }
  ItemSlots& operator=(ItemSlots&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }

  bool empty() const { return used_ == 0; }

  // The value of `id` (not kNoItem), or null when absent.
  T* Find(ItemId id) {
    const uint8_t place = place_[IndexOf(id)];
    return place == 0 ? nullptr : &At(place - 1);
  }
  const T* Find(ItemId id) const { return const_cast<ItemSlots*>(this)->Find(id); }

  // The value of `id`, created empty when absent (*created tells which).
  T& Get(ItemId id, bool* created) {
    uint8_t& place = place_[IndexOf(id)];
    *created = place == 0;
    if (place == 0) {
      if (used_ % kChunkSize == 0) chunks_[used_ / kChunkSize] = TakeChunk();
      place = ++used_;
    }
    return At(place - 1);
  }

  // Calls visit(id, value) for every present value, in id order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (size_t id = 0; id < kItemCount; ++id) {
      if (place_[id] != 0) visit(static_cast<ItemId>(id), At(place_[id] - 1));
    }
  }

 private:
  static constexpr size_t kChunkSize = 16;
  static constexpr size_t kMaxChunks = (kItemCount + kChunkSize - 1) / kChunkSize;
  static_assert(kItemCount < 256, "a place is one byte");
  // Enough for the records of the largest ordinary requests; more go back to the heap.
  static constexpr size_t kKeptChunks = 512;

  struct Chunk {
    void* link = nullptr;  // the free list's, while the chunk is kept
    T values[kChunkSize];
  };
  static void DisposeChunk(void* chunk) { delete static_cast<Chunk*>(chunk); }
  using KeptChunks = ThreadFreeList<sizeof(Chunk), kKeptChunks, &DisposeChunk>;

  T& At(size_t index) { return chunks_[index / kChunkSize]->values[index % kChunkSize]; }
  const T& At(size_t index) const {
    return chunks_[index / kChunkSize]->values[index % kChunkSize];
  }

  void CopyFrom(const ItemSlots& other) {
    other.ForEach([this](ItemId id, const T& value) {
      bool created;
      Get(id, &created) = value;
    });
  }

  void Take(ItemSlots& other) {
    std::memcpy(place_, other.place_, sizeof place_);
    std::memcpy(chunks_, other.chunks_, sizeof chunks_);
    used_ = other.used_;
    std::memset(other.place_, 0, sizeof other.place_);
    std::memset(other.chunks_, 0, sizeof other.chunks_);
    other.used_ = 0;
  }

  // Empties the values in use and gives their chunks back.
  void Release() {
    for (size_t first = 0; first < used_; first += kChunkSize) {
      Chunk* chunk = chunks_[first / kChunkSize];
      const size_t count = used_ - first < kChunkSize ? used_ - first : kChunkSize;
      for (size_t index = 0; index < count; ++index) Empty(chunk->values[index]);
      GiveChunk(chunk);
    }
    std::memset(place_, 0, sizeof place_);
    used_ = 0;
  }

  // Outside AddressSanitizer builds an emptied value keeps its capacity for the next record. Under
  // it, a kept chunk is poisoned, and LeakSanitizer does not follow pointers in poisoned memory:
  // the value's heap memory goes back at once.
  static void Empty(T& value) {
#if TKB_ADDRESS_SANITIZER
    T empty;
    value.swap(empty);  // an assignment would keep a string's buffer
#else
    value.clear();
#endif
  }

  static Chunk* TakeChunk() {
    void* kept = KeptChunks::Take();
    return kept != nullptr ? static_cast<Chunk*>(kept) : new Chunk;
  }

  static void GiveChunk(Chunk* chunk) {
    if (!KeptChunks::Keep(chunk)) delete chunk;
  }

  uint8_t place_[kItemCount];  // 1 + the index of the item's value; 0 when absent
  uint8_t used_ = 0;
  Chunk* chunks_[kMaxChunks] = {};
};

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_ITEM_SLOTS_H_
