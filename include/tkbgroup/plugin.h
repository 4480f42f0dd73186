/* The host interface of the TKB grouping plug-in (libtkbgroup.so).
 *
 * A host loads the library, optionally reads its identity, supplies the data key
 * (CS_SetDataKey) if it differs from the build default, prepares it once over a reference data
 * folder (CS_Prepare, the folder text ending with a separator), then groups one spell per
 * CS_Process call. All calls must be serialised: the library holds one processor per process.
 *
 * CS_Process and CS_GetSchema write a NUL-terminated JSON text into the caller's buffer and
 * return the count of characters produced: text length + 1 when it fitted, the full text length
 * when it was cut (the buffer then holds its first size - 1 characters and a NUL). CS_Process
 * writes nothing and returns 0 for a buffer smaller than 256 bytes.
 *
 * The plain functions are usable from C; IProcessor is for C++ hosts. No function throws.
 */
#ifndef TKBGROUP_PLUGIN_H_
#define TKBGROUP_PLUGIN_H_

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#define TKB_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PluginInfo {
  int32_t versionMajor;
  int32_t versionMinor;
  const char* name;
  const char* type;
  const char* protocol;
  const char* description;
} PluginInfo;

#ifdef __cplusplus
class IProcessor;
#else
typedef struct IProcessor IProcessor;
#endif

TKB_EXPORT int GetVersion(void);
TKB_EXPORT IProcessor* GetPlugin(void);
TKB_EXPORT PluginInfo* Info(PluginInfo* info);
TKB_EXPORT const char* CS_PluginName(void);
TKB_EXPORT const char* CS_ProtocolFormat(void);
TKB_EXPORT const char* CS_Description(void);
TKB_EXPORT int CS_VersionMjr(void);
TKB_EXPORT int CS_VersionMnr(void);
/* Replaces the data key used by every later CS_Prepare. A null or empty key is refused (false,
 * key unchanged). The library never writes the key anywhere. */
TKB_EXPORT bool CS_SetDataKey(const char* key);
TKB_EXPORT bool CS_Prepare(const char* dataPath);
TKB_EXPORT uint32_t CS_Process(void* reserved, const char* request, char* response,
                               uint32_t responseSize);
TKB_EXPORT uint32_t CS_GetSchema(char* buffer, uint32_t bufferSize);

#ifdef __cplusplus
}  /* extern "C" */

/* The processor behind the plain functions, as GetPlugin returns it. The slots forward to the
 * same operations as CS_Process, CS_GetSchema and CS_Prepare. */
class TKB_EXPORT IProcessor {
 public:
  IProcessor();
  IProcessor(const IProcessor& other);
  IProcessor& operator=(const IProcessor& other);
  virtual ~IProcessor();

  virtual uint32_t Process(void* reserved, const char* request, char* response,
                           uint32_t responseSize) = 0;
  virtual uint32_t GetSchema(char* buffer, uint32_t bufferSize) = 0;
  virtual bool Prepare(const char* dataPath) = 0;
};
#endif

#endif /* TKBGROUP_PLUGIN_H_ */
