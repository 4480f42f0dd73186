#include "testing/plugin_client.h"

#include "testing/test_data_set.h"
#include "tkbgroup/plugin.h"

namespace tkb {

std::string Group(const char* request) {
  return WholeText(4096, [request](char* buffer, uint32_t size) {
    return CS_Process(nullptr, request, buffer, size);
  });
}

std::string Schema() {
  return WholeText(64 * 1024,
                   [](char* buffer, uint32_t size) { return CS_GetSchema(buffer, size); });
}

bool TestDataSet::Prepare() { return CS_Prepare(Write().c_str()); }

}  // namespace tkb
