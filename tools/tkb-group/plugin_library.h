// PluginLibrary loads libtkbgroup.so with dlopen and calls it through its exported functions
// only, as any host would. It owns the library handle; the library stays loaded for the life of
// the object. The plug-in holds one processor per process, so one PluginLibrary per process, and
// one call at a time. A response is taken only up to a bound: one request can name items that
// the plug-in repeats in its answer many times over, and the host must not hold whatever size
// that comes to. The explaining call (CS_ProcessExplained) is looked up only by a host that
// asks for it, so a plug-in without it still serves every other use.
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

  // Looks up the plug-in's explaining call. False with *error set, naming the missing export,
  // when the plug-in has none. To be asked once, after Load and before ProcessExplained.
  bool LoadExplaining(std::string* error);
  bool canExplain() const { return processExplained_ != nullptr; }

  // What ProcessExplained could take: both texts, the response alone (the explanation is longer
  // than the bound, which is the same for both), or neither (the response is longer).
  enum class Explained { kBoth, kResponseOnly, kNeither };

  // Groups one request as Process does, and also takes the plug-in's explanation of the
  // grouping; each buffer grows until its text is whole. A text not taken is left empty.
  Explained ProcessExplained(const char* request, std::string* response, std::string* explanation);

 private:
  using TextFn = const char* (*)();
  using NumberFn = int (*)();
  using SetKeyFn = bool (*)(const char*);
  using PrepareFn = bool (*)(const char*);
  using ProcessFn = uint32_t (*)(void*, const char*, char*, uint32_t);
  using SchemaFn = uint32_t (*)(char*, uint32_t);
  using ProcessExplainedFn = uint32_t (*)(void*, const char*, char*, uint32_t, char*, uint32_t,
                                          uint32_t*);

  // What a count of the plug-in's buffer protocol says of the text in a buffer.
  enum class Fill { kWhole, kGrow, kTooLarge };
  // Grows `buffer` to hold the text when the count says it was cut and the bound allows it.
  Fill Take(uint32_t count, std::vector<char>* buffer) const;
  // A buffer grown past kKeptBufferBytes for a rare large text goes back to kFirstBufferBytes.
  static void ShrinkGrown(std::vector<char>* buffer);

  std::string path_;  // as given to Load, for messages
  void* handle_ = nullptr;
  TextFn pluginName_ = nullptr;
  TextFn description_ = nullptr;
  NumberFn versionMajor_ = nullptr;
  NumberFn versionMinor_ = nullptr;
  SetKeyFn setDataKey_ = nullptr;
  PrepareFn prepare_ = nullptr;
  ProcessFn process_ = nullptr;
  SchemaFn schema_ = nullptr;
  ProcessExplainedFn processExplained_ = nullptr;
  // Enough for the responses of ordinary spells; a buffer grown past kKeptBufferBytes for a
  // rare large one goes back to this size.
  static constexpr size_t kFirstBufferBytes = 64 * 1024;
  static constexpr size_t kKeptBufferBytes = 1 << 20;

  size_t maxResponseBytes_ = kDefaultMaxResponseBytes;
  std::vector<char> buffer_ = std::vector<char>(kFirstBufferBytes);
  std::vector<char> explanationBuffer_;  // allocated by the first explaining call
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PLUGIN_LIBRARY_H_
