// Helpers for tests that drive the plug-in in-process through its exported functions.
#ifndef TKBGROUP_TESTING_PLUGIN_CLIENT_H_
#define TKBGROUP_TESTING_PLUGIN_CLIENT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/response_reader.h"
#include "testing/test_data_set.h"

namespace tkb {

// Calls `produce(buffer, size)` with a buffer of `size` bytes, grown until the text fits, and
// returns the text. A count equal to the buffer size cannot tell a text that just fitted from
// one cut by a character, so only a smaller count proves the text whole.
template <typename Produce>
std::string WholeText(uint32_t size, Produce produce) {
  std::vector<char> buffer(size);
  for (;;) {
    uint32_t count = produce(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (count == 0) return std::string();
    if (count < buffer.size()) return std::string(buffer.data(), count - 1);
    buffer.assign(static_cast<size_t>(count) + 1, '\0');
  }
}

// CS_Process with a buffer grown until the response is whole; returns the response text.
// A null `request` pointer is passed as null.
std::string Group(const char* request);
inline std::string Group(const std::string& request) { return Group(request.c_str()); }

// Group(request), read.
inline Response GroupResponse(const std::string& request) { return Response(Group(request)); }

// CS_GetSchema, whole.
std::string Schema();

// Prepares the plug-in over the data set `MakeData` builds before each test; the data set's
// folder lasts as long as the test.
template <TestDataSet (*MakeData)()>
class PreparedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(data_.Prepare()); }

  TestDataSet data_ = MakeData();
};

}  // namespace tkb

#endif  // TKBGROUP_TESTING_PLUGIN_CLIENT_H_
