#include "records/node_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "records/episode.h"

namespace tkb {
namespace {

struct Node {
  char bytes[48];
};

TEST(NodePoolTest, HandsAFreedNodeOutAgain) {
  NodePoolAllocator<Node> pool;
  Node* first = pool.allocate(1);
  pool.deallocate(first, 1);
  Node* second = pool.allocate(1);
  EXPECT_EQ(second, first);
  // Runs of several objects never come from the list.
  Node* run = pool.allocate(3);
  EXPECT_NE(run, first);
  pool.deallocate(run, 3);
  pool.deallocate(second, 1);
}

// Under the leak checker of the sanitizer build, a thread that ends with nodes on its list
// would show them as leaks.
TEST(NodePoolTest, RecordsBuiltOnThreadsLeaveNothingBehind) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) {
        Episode episode;
        episode.SetField("Id", std::to_string(i));
        episode.ArrayField("Diagnosis").push_back("J189");
        Episode copy = episode;
        EXPECT_EQ(copy.Texts(), episode.Texts());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace tkb
