// The exported functions of the plug-in. The identity functions answer constants; the others
// forward to the one Processor, constructed by whichever of them runs first and destroyed at
// process exit. No exception leaves any of them: constructing the Processor is the only thing
// here that can throw (memory), and that is answered as a failure.
#include <new>

#include "plugin/processor.h"
#include "plugin/response_writer.h"
#include "tkbgroup/explain.h"
#include "tkbgroup/plugin.h"

namespace {

constexpr int kInterfaceVersion = 11;
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
const char kPluginName[] = "Q_4071";
const char kPluginType[] = "Processor";
const char kProtocol[] = "JSON";
const char kDescription[] = "Payment Tessary 2019-20";

tkb::Processor* TheProcessor() {
  static tkb::Processor processor;
  return &processor;
}

}  // namespace

extern "C" {

int GetVersion(void) { return kInterfaceVersion; }

IProcessor* GetPlugin(void) {
  try {
    return TheProcessor();
  } catch (...) {
    return nullptr;
  }
}

PluginInfo* Info(PluginInfo* info) {
  if (info == nullptr) return nullptr;
  info->versionMajor = kVersionMajor;
  info->versionMinor = kVersionMinor;
  info->name = kPluginName;
  info->type = kPluginType;
  info->protocol = kProtocol;
  info->description = kDescription;
  return info;
}

const char* CS_PluginName(void) { return kPluginName; }

const char* CS_ProtocolFormat(void) { return kProtocol; }

const char* CS_Description(void) { return kDescription; }

int CS_VersionMjr(void) { return kVersionMajor; }

int CS_VersionMnr(void) { return kVersionMinor; }

bool CS_SetDataKey(const char* key) {
  try {
    return TheProcessor()->SetDataKey(key);
  } catch (...) {
    return false;
  }
}

bool CS_Prepare(const char* dataPath) {
  try {
    return TheProcessor()->Prepare(dataPath);
  } catch (...) {
    return false;
  }
}

uint32_t CS_Process(void* reserved, const char* request, char* response, uint32_t responseSize) {
  try {
    return TheProcessor()->Process(reserved, request, response, responseSize);
  } catch (...) {
    return tkb::WriteEmptyResponse(response, responseSize);
  }
}

uint32_t CS_ProcessExplained(void* reserved, const char* request, char* response,
                             uint32_t responseSize, char* explanation, uint32_t explanationSize,
                             uint32_t* explanationCount) {
  if (explanationCount != nullptr) *explanationCount = 0;
  try {
    return TheProcessor()->ProcessExplained(reserved, request, response, responseSize, explanation,
                                            explanationSize, explanationCount);
  } catch (...) {
    return tkb::WriteEmptyResponse(response, responseSize);
  }
}

uint32_t CS_GetSchema(char* buffer, uint32_t bufferSize) {
  try {
    return TheProcessor()->GetSchema(buffer, bufferSize);
  } catch (...) {
    if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
    return 0;
  }
}

}  // extern "C"
