// PluginLibrary loads libtkbgroup.so with dlopen and calls it through its exported functions
// only, as any host would. It owns the library handle; the library stays loaded for the life of
// the object. The plug-in holds one processor per process, so one PluginLibrary per process, and
// one call at a time. A response is taken only up to a bound: one request can name items that
// the plug-in repeats in its answer many times over, and the host must not hold whatever size
// that comes to.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_PLUGIN_LIBRARY_H_
#define TKBGROUP_TOOLS_TKB_GROUP_PLUGIN_LIBRARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tkbtool {

class PluginLibrary {
 public:
  // Every host's bound unless told otherwise: far above any response of real spells.
  static constexpr size_t kDefaultMaxResponseBytes = size_t{64} << 20;
  // The largest bound that means anything: the plug-in cannot hand over 4 GiB or more.
  static constexpr size_t kLargestMaxResponseBytes = size_t{4} << 30;

  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // False with *error set when the library cannot be loaded or lacks an export.
  bool Load(const std::string& path, std::string* error);

  std::string Name() const;
  std::string Description() const;
  int VersionMajor() const;
  int VersionMinor() const;
  bool SetDataKey(const std::string& key) const;
  bool Prepare(const std::string& folder) const;

  // Responses longer than `bytes` are not taken (at most kLargestMaxResponseBytes counts).
  void SetMaxResponseBytes(size_t bytes) { maxResponseBytes_ = bytes; }
  size_t maxResponseBytes() const { return maxResponseBytes_; }

  // Groups one request; the response buffer grows until the response is whole. False, with
  // *response empty, when the response is longer than the bound. A buffer grown past what
  // ordinary responses need is given back before returning.
  bool Process(const char* request, std::string* response);
  std::string Schema() const;

 private:
  using TextFn = const char* (*)();
  using NumberFn = int (*)();
  using SetKeyFn = bool (*)(const char*);
  using PrepareFn = bool (*)(const char*);
  using ProcessFn = uint32_t (*)(void*, const char*, char*, uint32_t);
  using SchemaFn = uint32_t (*)(char*, uint32_t);

  void* handle_ = nullptr;
  TextFn pluginName_ = nullptr;
  TextFn description_ = nullptr;
  NumberFn versionMajor_ = nullptr;
  NumberFn versionMinor_ = nullptr;
  SetKeyFn setDataKey_ = nullptr;
  PrepareFn prepare_ = nullptr;
  ProcessFn process_ = nullptr;
  SchemaFn schema_ = nullptr;
  // Enough for the responses of ordinary spells; a buffer grown past kKeptBufferBytes for a
  // rare large one goes back to this size.
  static constexpr size_t kFirstBufferBytes = 64 * 1024;
  static constexpr size_t kKeptBufferBytes = 1 << 20;

  size_t maxResponseBytes_ = kDefaultMaxResponseBytes;
  std::vector<char> buffer_ = std::vector<char>(kFirstBufferBytes);
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PLUGIN_LIBRARY_H_
