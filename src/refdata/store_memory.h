// The memory of the reference data store. The store is some hundred megabytes of small records
// that grouping reads at random; in pages of 4 KiB that is some 30,000 page table entries, so a
// lookup mostly misses the TLB too, every page is faulted in one by one while the store loads,
// and every fork of a prepared process (a worker of tkb-group) copies the whole table. So the
// store's containers take their memory from here: chunks of 2 MiB, aligned on 2 MiB, that the
// system is asked to back with huge pages (a hint it may ignore).
//
// Blocks are cut from the current chunk in turn. A freed block is not reused, but a chunk goes
// back to the system once every block cut from it is freed and it is no longer the current one;
// the store frees all of its records together (at the next load or its destruction), and what a
// load frees on the way (a vector that grew) is a small part of it. A block of more than
// kLargestChunkBlock bytes has a mapping of its own. Safe from any thread; a block may be freed
// on another thread than the one that took it.
//
// In builds with AddressSanitizer every block comes from operator new instead, so that the
// sanitizer sees each one.
#ifndef TKBGROUP_REFDATA_STORE_MEMORY_H_
#define TKBGROUP_REFDATA_STORE_MEMORY_H_

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace tkb {

constexpr size_t kStoreChunkBytes = size_t{2} << 20;
constexpr size_t kLargestChunkBlock = size_t{256} << 10;

// A block of `bytes` bytes (more than zero), aligned for any type; throws std::bad_alloc when the
// system has no more memory.
void* AllocateStoreMemory(size_t bytes);
// Frees a block that AllocateStoreMemory gave for the same `bytes`.
void FreeStoreMemory(void* block, size_t bytes) noexcept;
// The bytes the system has mapped for blocks, chunks and own mappings alike (for tests).
size_t StoreMemoryMapped();

// A standard allocator over the store's memory. All are equal: a block taken through one may be
// freed through any other.
template <typename T>
class StoreAllocator {
 public:
  static_assert(alignof(T) <= alignof(std::max_align_t), "store blocks are aligned for any type");
  using value_type = T;
  using is_always_equal = std::true_type;

  StoreAllocator() = default;
  template <typename U>
  StoreAllocator(const StoreAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateStoreMemory(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { FreeStoreMemory(block, count * sizeof(T)); }

  template <typename U>
  bool operator==(const StoreAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const StoreAllocator<U>&) const noexcept {
    return false;
  }
};

// A vector of the store.
template <typename T>
using StoreVector = std::vector<T, StoreAllocator<T>>;

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_STORE_MEMORY_H_
