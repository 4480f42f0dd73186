// Fuzz target: any bytes as a grouping request, grouped over the sample reference data set,
// which is prepared once. Each input must be answered whole, as JSON, with every episode of a
// well-shaped request (see CheckRequest); the explaining entry must answer it with the same bytes
// and an explanation that is JSON.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exported_functions.h"
#include "testing/fuzz_checks.h"
#include "tkbgroup/explain.h"
#include "tkbgroup/plugin.h"

namespace {

// "" when CS_ProcessExplained answers `request` as CS_Process does, with a JSON explanation.
std::string CheckExplained(const std::string& request) {
  static std::vector<char> plain(1 << 20), explained(1 << 20), explanation(1 << 22);
  const uint32_t plainCount = CS_Process(nullptr, request.c_str(), plain.data(), plain.size());
  uint32_t explanationCount = 0;
  const uint32_t count =
      CS_ProcessExplained(nullptr, request.c_str(), explained.data(), explained.size(),
                          explanation.data(), explanation.size(), &explanationCount);
  // A cut response counts its whole length; only what the buffer holds can be compared.
  const size_t written = count < plain.size() ? count : plain.size();
  if (count != plainCount || std::memcmp(plain.data(), explained.data(), written) != 0) {
    return "the explaining entry answered otherwise than CS_Process";
  }
  if (explanationCount == 0) return "no explanation";
  // A cut explanation is no document; only a whole one is parsed.
  if (explanationCount > explanation.size()) return "";
  rapidjson::Document document;
  document.Parse(explanation.data());
  if (document.HasParseError() || !document.IsObject()) return "the explanation is not JSON";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (!CS_Prepare(TKB_SAMPLE_DATA_DIR)) {
    std::fprintf(stderr, "cannot prepare over the sample data set in %s\n", TKB_SAMPLE_DATA_DIR);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ExportedFunctions plugin;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string fault = tkb::CheckRequest(plugin, input);
  if (fault.empty()) fault = CheckExplained(std::string(input));
  if (!fault.empty()) {
    std::fprintf(stderr, "request fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
