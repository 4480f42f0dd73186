// An IProcessor whose slots call the plug-in's exported C functions, so that the checks, written
// against IProcessor, drive the library through the entry points a host calls, catch-alls
// included. It holds no state; the library's one processor stands behind it.
#ifndef TKBGROUP_FUZZ_EXPORTED_FUNCTIONS_H_
#define TKBGROUP_FUZZ_EXPORTED_FUNCTIONS_H_

#include <cstdint>

#include "tkbgroup/plugin.h"

class ExportedFunctions : public IProcessor {
 public:
  uint32_t Process(void* reserved, const char* request, char* response,
                   uint32_t responseSize) override {
    return CS_Process(reserved, request, response, responseSize);
  }
  uint32_t GetSchema(char* buffer, uint32_t bufferSize) override {
    return CS_GetSchema(buffer, bufferSize);
  }
  bool Prepare(const char* dataPath) override { return CS_Prepare(dataPath); }
};

#endif  // TKBGROUP_FUZZ_EXPORTED_FUNCTIONS_H_
