#include "refdata/store_memory.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "address_sanitizer.h"

#if !TKB_ADDRESS_SANITIZER
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tkb {

#if TKB_ADDRESS_SANITIZER

void* AllocateStoreMemory(size_t bytes) { return ::operator new(bytes); }
void FreeStoreMemory(void* block, size_t) noexcept { ::operator delete(block); }
size_t StoreMemoryMapped() { return 0; }

#else

namespace {

constexpr size_t kBlockAlignment = alignof(std::max_align_t);

// The start of every chunk. `state` counts the blocks cut from it and not yet freed, plus
// kRetired once it is no longer the current chunk: whoever brings it to exactly kRetired (the
// last free of a retired chunk, or the retiring of a chunk without blocks) unmaps it.
struct alignas(64) ChunkHeader {
  std::atomic<uint64_t> state{0};
};
constexpr uint64_t kRetired = uint64_t{1} << 63;
constexpr size_t kFirstBlock = sizeof(ChunkHeader);

std::atomic<size_t> mappedBytes{0};

size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// The size of the own mapping of a block larger than kLargestChunkBlock: whole huge pages from
// one huge page on, whole pages below.
size_t OwnMappingBytes(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return bytes >= kStoreChunkBytes ? RoundUp(bytes, kStoreChunkBytes) : RoundUp(bytes, page);
}

// `bytes` (a multiple of the page size) of fresh memory, aligned on kStoreChunkBytes when
// `huge`, and then advised to be backed by huge pages; throws std::bad_alloc.
void* Map(size_t bytes, bool huge) {
  const size_t extra = huge ? kStoreChunkBytes : 0;
  void* mapped =
      mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(mapped);
  if (huge) {
    // Of the mapping one chunk larger than asked, keep the aligned part.
    char* aligned =
        reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(start), kStoreChunkBytes));
    if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
    const size_t tail = extra - static_cast<size_t>(aligned - start);
    if (tail > 0) munmap(aligned + bytes, tail);
    start = aligned;
#ifdef MADV_HUGEPAGE
    madvise(start, bytes, MADV_HUGEPAGE);  // a hint: without huge pages it is only slower
#endif
  }
  mappedBytes += bytes;
  return start;
}

void Unmap(void* start, size_t bytes) {
  munmap(start, bytes);
  mappedBytes -= bytes;
}

void UnmapChunk(ChunkHeader* chunk) {
  chunk->~ChunkHeader();
  Unmap(chunk, kStoreChunkBytes);
}

// A chunk that blocks are cut from, and where the next block starts in it. A block freed on a
// thread of this cutter while its chunk is still the current one is kept for the next block of
// the same size: a vector that grows frees the block it outgrew at once, and without this a load
// would leave a tenth of the store's memory unused.
class alignas(64) ChunkCutter {
 public:
  void* Cut(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes <= kLargestKept) {
      void*& kept = KeptOf(bytes);
      if (kept != nullptr) {
        void* block = kept;
        kept = *static_cast<void**>(block);
        --keptCount_;
        return block;
      }
    }
    if (current_ == nullptr || next_ + bytes > kStoreChunkBytes) StartChunk();
    void* block = reinterpret_cast<char*>(current_) + next_;
    next_ += bytes;
    current_->state.fetch_add(1, std::memory_order_relaxed);
    return block;
  }

  // Around a fork: the child must not inherit a cutter locked by a thread it does not have.
  void LockForFork() { mutex_.lock(); }
  void UnlockAfterFork() { mutex_.unlock(); }

  // Keeps `block` (of `bytes`, as cut) when it lies in the current chunk; false otherwise.
  bool Keep(ChunkHeader* chunk, void* block, size_t bytes) {
    if (bytes > kLargestKept) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunk != current_) return false;
    void*& kept = KeptOf(bytes);
    *static_cast<void**>(block) = kept;
    kept = block;
    ++keptCount_;
    return true;
  }

 private:
  static constexpr size_t kLargestKept = 8192;

  // The head of the kept blocks of `bytes` (a multiple of kBlockAlignment, at most kLargestKept).
  void*& KeptOf(size_t bytes) { return kept_[bytes / kBlockAlignment - 1]; }

  void StartChunk() {
    ChunkHeader* fresh = new (Map(kStoreChunkBytes, true)) ChunkHeader;
    if (current_ != nullptr) {
      // The kept blocks of the chunk now count as freed.
      for (void*& kept : kept_) kept = nullptr;
      const uint64_t before = current_->state.fetch_add(kRetired - keptCount_);
      if (before == keptCount_) UnmapChunk(current_);
    }
    keptCount_ = 0;
    current_ = fresh;
    next_ = kFirstBlock;
  }

  std::mutex mutex_;
  ChunkHeader* current_ = nullptr;
  size_t next_ = 0;
  void* kept_[kLargestKept / kBlockAlignment] = {};  // by size: the freed blocks, linked
  uint64_t keptCount_ = 0;
};

// The store loads on several threads at once, each cutting blocks by the hundred thousand: each
// thread cuts from one of a few cutters, given in turn to the threads as they first ask, so that
// they seldom wait for one another.
constexpr unsigned kCutters = 8;

ChunkCutter* cutters = nullptr;  // kCutters of them, once the first block is asked for

void LockCuttersForFork() {
  for (unsigned i = 0; i < kCutters; ++i) cutters[i].LockForFork();
}
void UnlockCuttersAfterFork() {
  for (unsigned i = 0; i < kCutters; ++i) cutters[i].UnlockAfterFork();
}

// The cutter of the calling thread. The cutters are never destroyed: blocks may still be freed
// while the library's statics are destroyed.
ChunkCutter& Cutter() {
  static const bool made = [] {
    cutters = new ChunkCutter[kCutters];
    pthread_atfork(&LockCuttersForFork, &UnlockCuttersAfterFork, &UnlockCuttersAfterFork);
    return true;
  }();
  (void)made;
  static std::atomic<unsigned> threadsSeen{0};
  thread_local const unsigned mine = threadsSeen.fetch_add(1, std::memory_order_relaxed) % kCutters;
  return cutters[mine];
}

size_t BlockBytes(size_t bytes) { return RoundUp(bytes == 0 ? 1 : bytes, kBlockAlignment); }

}  // namespace

void* AllocateStoreMemory(size_t bytes) {
  if (bytes > kLargestChunkBlock) return Map(OwnMappingBytes(bytes), bytes >= kStoreChunkBytes);
  return Cutter().Cut(BlockBytes(bytes));
}

void FreeStoreMemory(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes > kLargestChunkBlock) {
    Unmap(block, OwnMappingBytes(bytes));
    return;
  }
  auto* chunk = reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(block) &
                                               ~static_cast<uintptr_t>(kStoreChunkBytes - 1));
  if (Cutter().Keep(chunk, block, BlockBytes(bytes))) return;
  if (chunk->state.fetch_sub(1) == kRetired + 1) UnmapChunk(chunk);
}

size_t StoreMemoryMapped() { return mappedBytes.load(); }

#endif

}  // namespace tkb
