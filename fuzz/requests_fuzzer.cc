// Fuzz target: any bytes as a grouping request, grouped over the sample reference data set,
// which is prepared once. Each input must be answered whole, as JSON, with every episode of a
// well-shaped request (see CheckRequest).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exported_functions.h"
#include "testing/fuzz_checks.h"
#include "tkbgroup/plugin.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (!CS_Prepare(TKB_SAMPLE_DATA_DIR)) {
    std::fprintf(stderr, "cannot prepare over the sample data set in %s\n", TKB_SAMPLE_DATA_DIR);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ExportedFunctions plugin;
  const std::string fault =
      tkb::CheckRequest(plugin, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    std::fprintf(stderr, "request fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
