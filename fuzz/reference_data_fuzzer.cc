// Fuzz target: any bytes as the plaintext of the six reference tables (separated by the byte
// kTableSeparator), enciphered with the build's default key, prepared, and then grouped with one
// request per mode (see CheckReferenceData).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exported_functions.h"
#include "refdata/data_key.h"
#include "testing/fuzz_checks.h"
#include "testing/scratch_folder.h"
#include "tkbgroup/plugin.h"

namespace {

// One folder for the whole run, rewritten by each input; removed at exit.
const tkb::ScratchFolder& Folder() {
  static const tkb::ScratchFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (Folder().path().empty()) {
    std::fprintf(stderr, "cannot create a scratch folder\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ExportedFunctions plugin;
  const std::string fault =
      tkb::CheckReferenceData(plugin, std::string_view(reinterpret_cast<const char*>(data), size),
                              Folder(), tkb::DefaultDataKey());
  if (!fault.empty()) {
    std::fprintf(stderr, "reference data fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
