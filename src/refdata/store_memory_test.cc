#include "refdata/store_memory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "address_sanitizer.h"

namespace tkb {
namespace {

struct Block {
  unsigned char* start;
  size_t bytes;
};

// Fills each block with a pattern of its own, so that blocks that overlap, or memory given back
// too early, show as a pattern changed.
unsigned char PatternOf(size_t index) { return static_cast<unsigned char>(index * 37 + 11); }

std::vector<Block> AllocateFilled(const std::vector<size_t>& sizes) {
  std::vector<Block> blocks;
  for (size_t i = 0; i < sizes.size(); ++i) {
    auto* start = static_cast<unsigned char*>(AllocateStoreMemory(sizes[i]));
    std::memset(start, PatternOf(i), sizes[i]);
    blocks.push_back(Block{start, sizes[i]});
  }
  return blocks;
}

void ExpectPatternsKept(const std::vector<Block>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.start) % alignof(std::max_align_t), 0u);
    for (size_t at : {size_t{0}, block.bytes / 2, block.bytes - 1}) {
      ASSERT_EQ(block.start[at], PatternOf(i)) << "block " << i << " of " << block.bytes;
    }
  }
}

void FreeAll(const std::vector<Block>& blocks) {
  for (const Block& block : blocks) FreeStoreMemory(block.start, block.bytes);
}

// Sizes either side of every limit: the alignment, the blocks kept for reuse, the largest block
// cut from a chunk, a chunk.
const std::vector<size_t> kSizes = {1,
                                    15,
                                    16,
                                    17,
                                    100,
                                    8191,
                                    8192,
                                    8193,
                                    kLargestChunkBlock - 1,
                                    kLargestChunkBlock,
                                    kLargestChunkBlock + 1,
                                    kStoreChunkBytes - 1,
                                    kStoreChunkBytes,
                                    kStoreChunkBytes + 1,
                                    3 * kStoreChunkBytes + 5};

TEST(StoreMemoryTest, BlocksOfEverySizeAreAlignedAndApart) {
  std::vector<size_t> sizes;
  for (int round = 0; round < 3; ++round) sizes.insert(sizes.end(), kSizes.begin(), kSizes.end());
  const std::vector<Block> blocks = AllocateFilled(sizes);
  ExpectPatternsKept(blocks);
  FreeAll(blocks);
}

TEST(StoreMemoryTest, ThroughContainers) {
  StoreVector<std::pair<int, std::string>> rows;
  for (int i = 0; i < 100000; ++i) rows.emplace_back(i, std::to_string(i));
  StoreVector<std::pair<int, std::string>> copy = rows;
  rows.clear();
  rows.shrink_to_fit();
  ASSERT_EQ(copy.size(), 100000u);
  EXPECT_EQ(copy[99999].second, "99999");
}

#if !TKB_ADDRESS_SANITIZER

// Chunks and own mappings go back to the system once their blocks are freed; what stays mapped
// is at most the chunk still being cut from.
TEST(StoreMemoryTest, FreedChunksGoBackToTheSystem) {
  const size_t before = StoreMemoryMapped();
  std::vector<size_t> sizes(200, 40000);  // some chunks' worth
  sizes.push_back(5 * kStoreChunkBytes);
  sizes.push_back(kLargestChunkBlock + 1);
  const std::vector<Block> blocks = AllocateFilled(sizes);
  EXPECT_GE(StoreMemoryMapped(), before + 200 * 40000 + 5 * kStoreChunkBytes);
  FreeAll(blocks);
  EXPECT_LE(StoreMemoryMapped(), before + kStoreChunkBytes);
}

// A block freed while its chunk is being cut from is given again for the same size (a vector
// that grows leaves no hole), and for no other size.
TEST(StoreMemoryTest, ABlockFreedInTheCurrentChunkIsReused) {
  void* grown = AllocateStoreMemory(4096);
  FreeStoreMemory(grown, 4096);
  void* other = AllocateStoreMemory(2048);
  EXPECT_NE(other, grown);
  void* again = AllocateStoreMemory(4090);  // the same size once rounded
  EXPECT_EQ(again, grown);
  FreeStoreMemory(other, 2048);
  FreeStoreMemory(again, 4090);
}

#endif

// Threads that cut and free at once, each freeing blocks the others made, must neither hand out
// a block twice nor unmap a chunk that still has blocks.
TEST(StoreMemoryTest, ThreadsCutAndFreeEachOthersBlocks) {
  constexpr int kThreads = 12;
  constexpr int kBlocksEach = 20000;
  const size_t before = StoreMemoryMapped();
  std::vector<std::vector<Block>> made(kThreads);
  auto make = [&made](int thread) {
    std::vector<size_t> sizes;
    for (int i = 0; i < kBlocksEach; ++i) sizes.push_back(16 + (i * 7919 + thread) % 3000);
    made[thread] = AllocateFilled(sizes);
    // Half freed at once on the thread that made them.
    std::vector<Block> kept;
    for (size_t i = 0; i < made[thread].size(); ++i) {
      if (i % 2 == 0) {
        FreeStoreMemory(made[thread][i].start, made[thread][i].bytes);
      } else {
        kept.push_back(made[thread][i]);
      }
    }
    made[thread] = std::move(kept);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(make, t);
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < made[t].size(); ++i) {
      // The odd blocks of a thread: pattern of index 2i+1 in its list.
      ASSERT_EQ(made[t][i].start[0], PatternOf(2 * i + 1)) << "thread " << t << " block " << i;
      ASSERT_EQ(made[t][i].start[made[t][i].bytes - 1], PatternOf(2 * i + 1));
    }
  }
  // The rest freed by other threads than the ones that made them.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] { FreeAll(made[(t + 1) % kThreads]); });
  }
  for (std::thread& thread : threads) thread.join();
#if !TKB_ADDRESS_SANITIZER
  // A chunk may stay mapped for each cutter still cutting from it.
  EXPECT_LE(StoreMemoryMapped(), before + 8 * kStoreChunkBytes);
#else
  (void)before;
#endif
}

// A process that forks while other threads cut and free (a host that starts a process while it
// prepares) must leave the child a cutter it can use: the child of a fork that caught another
// thread inside a cutter would otherwise wait for it for ever.
TEST(StoreMemoryTest, AChildForkedWhileThreadsCutCanCut) {
#if TKB_ADDRESS_SANITIZER
  GTEST_SKIP() << "builds with AddressSanitizer take store memory from its allocator, whose "
                  "child of such a fork may wait for ever";
#endif
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&stop] {
      while (!stop) {
        void* block = AllocateStoreMemory(64);
        FreeStoreMemory(block, 64);
      }
    });
  }
  int hung = 0;
  for (int fork_ = 0; fork_ < 40 && hung == 0; ++fork_) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 1000; ++i) FreeStoreMemory(AllocateStoreMemory(64), 64);
      _exit(0);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ++hung;
        break;
      }
      usleep(1000);
    }
    if (hung == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(hung, 0) << "a child forked while other threads cut did not end";
}

}  // namespace
}  // namespace tkb
