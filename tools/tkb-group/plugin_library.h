// PluginLibrary loads libtkbgroup.so with dlopen and calls it through its exported functions
// only, as any host would. It owns the library handle; the library stays loaded for the life of
// the object. The plug-in holds one processor per process, so one PluginLibrary per process, and
// one call at a time.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_PLUGIN_LIBRARY_H_
#define TKBGROUP_TOOLS_TKB_GROUP_PLUGIN_LIBRARY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tkbtool {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // False with *error set when the library cannot be loaded or lacks an export.
  bool Load(const std::string& path, std::string* error);

  std::string Name() const;
  std::string Description() const;
  bool SetDataKey(const std::string& key) const;
  bool Prepare(const std::string& folder) const;

  // Groups one request; the response buffer grows until the response is whole. False, with
  // *response "{}", when the response is too large for the plug-in's 32-bit count (4 GiB).
  bool Process(const char* request, std::string* response);
  std::string Schema() const;

 private:
  using TextFn = const char* (*)();
  using SetKeyFn = bool (*)(const char*);
  using PrepareFn = bool (*)(const char*);
  using ProcessFn = uint32_t (*)(void*, const char*, char*, uint32_t);
  using SchemaFn = uint32_t (*)(char*, uint32_t);

  void* handle_ = nullptr;
  TextFn pluginName_ = nullptr;
  TextFn description_ = nullptr;
  SetKeyFn setDataKey_ = nullptr;
  PrepareFn prepare_ = nullptr;
  ProcessFn process_ = nullptr;
  SchemaFn schema_ = nullptr;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PLUGIN_LIBRARY_H_
