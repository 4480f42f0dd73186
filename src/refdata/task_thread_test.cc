#include "refdata/task_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tkb {
namespace {

// More tasks than may wait at once, so that posting has to wait for the thread too.
TEST(TaskThreadTest, RunsTasksInTheOrderPosted) {
  std::vector<int> order;
  TaskThread thread;
  for (int i = 0; i < 100; ++i) thread.Post([&order, i] { order.push_back(i); });
  thread.Finish();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(TaskThreadTest, FinishRethrowsTheFirstFailureAndDropsTheTasksAfterIt) {
  std::vector<int> ran;
  TaskThread thread;
  thread.Post([&ran] { ran.push_back(1); });
  thread.Post([] { throw std::runtime_error("first"); });
  thread.Post([] { throw std::logic_error("second"); });
  thread.Post([&ran] { ran.push_back(4); });
  EXPECT_THROW(thread.Finish(), std::runtime_error);
  EXPECT_EQ(ran, std::vector<int>({1}));
  thread.Finish();  // a second Finish has nothing left to report
}

}  // namespace
}  // namespace tkb
