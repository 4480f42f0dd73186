#include "records/grouping_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tkb {
namespace {

// Every message of the catalogue has a text of its own; numbers outside it have none.
TEST(MessageTextTest, EveryMessageHasItsOwnText) {
  std::set<std::string> texts;
  for (int message = 1; message < kMessageCount; ++message) {
    const std::string text = MessageText(static_cast<ErrorMessage>(message));
    EXPECT_FALSE(text.empty()) << message;
    EXPECT_TRUE(texts.insert(text).second) << message << " repeats \"" << text << "\"";
  }
  for (int outside : {static_cast<int>(kNoMessage), kMessageCount, -1}) {
    EXPECT_STREQ(MessageText(static_cast<ErrorMessage>(outside)), "") << outside;
  }
}

}  // namespace
}  // namespace tkb
