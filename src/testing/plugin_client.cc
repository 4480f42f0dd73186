#include "testing/plugin_client.h"

#include <cstdint>
#include <vector>

#include "testing/test_data_set.h"
#include "tkbgroup/plugin.h"

namespace tkb {
namespace {

// Calls `produce` with a buffer grown until the text fits. A count equal to the buffer size
// cannot tell a text that just fitted from one cut by a character, so only a smaller count
// proves the text whole.
template <typename Produce>
std::string ProduceWhole(uint32_t size, Produce produce) {
  std::vector<char> buffer(size);
  for (;;) {
    uint32_t count = produce(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (count == 0) return std::string();
    if (count < buffer.size()) return std::string(buffer.data(), count - 1);
    buffer.assign(static_cast<size_t>(count) + 1, '\0');
  }
}

}  // namespace

std::string Group(const char* request) {
  return ProduceWhole(4096, [request](char* buffer, uint32_t size) {
    return CS_Process(nullptr, request, buffer, size);
  });
}

std::string Schema() {
  return ProduceWhole(64 * 1024,
                      [](char* buffer, uint32_t size) { return CS_GetSchema(buffer, size); });
}

bool TestDataSet::Prepare() { return CS_Prepare(Write().c_str()); }

}  // namespace tkb
