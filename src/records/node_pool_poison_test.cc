// Under AddressSanitizer a node kept on the record maps' free list is poisoned, so that a use of
// a record item after its map let go of it is reported, as it would be without the list.
#include <gtest/gtest.h>

#include "records/node_pool.h"

namespace tkb {
namespace {

struct Node {
  char bytes[48];
};

TEST(NodePoolPoisonDeathTest, AKeptNodeIsReportedWhenTouched) {
#if !TKB_ADDRESS_SANITIZER
  GTEST_SKIP() << "only AddressSanitizer builds poison kept nodes";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NodePoolAllocator<Node> pool;
  Node* node = pool.allocate(1);
  pool.deallocate(node, 1);
  EXPECT_DEATH(
      {
        volatile char byte = node->bytes[8];
        (void)byte;
      },
      "use-after-poison");
  // Handed out again, the node is ordinary memory.
  Node* again = pool.allocate(1);
  ASSERT_EQ(again, node);
  again->bytes[8] = 1;
  pool.deallocate(again, 1);
#endif
}

}  // namespace
}  // namespace tkb
