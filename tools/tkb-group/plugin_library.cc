#include "plugin_library.h"

#include <dlfcn.h>

namespace tkbtool {
namespace {

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn* fn, std::string* error) {
  *fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (*fn == nullptr) *error = std::string("the plug-in does not export ") + name;
  return *fn != nullptr;
}

}  // namespace

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool PluginLibrary::Load(const std::string& path, std::string* error) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    *error = "cannot load the plug-in " + path + ": " + (reason ? reason : "unknown error");
    return false;
  }
  return Resolve(handle_, "CS_PluginName", &pluginName_, error) &&
         Resolve(handle_, "CS_Description", &description_, error) &&
         Resolve(handle_, "CS_VersionMjr", &versionMajor_, error) &&
         Resolve(handle_, "CS_VersionMnr", &versionMinor_, error) &&
         Resolve(handle_, "CS_SetDataKey", &setDataKey_, error) &&
         Resolve(handle_, "CS_Prepare", &prepare_, error) &&
         Resolve(handle_, "CS_Process", &process_, error) &&
         Resolve(handle_, "CS_GetSchema", &schema_, error);
}

std::string PluginLibrary::Name() const { return pluginName_(); }
std::string PluginLibrary::Description() const { return description_(); }
int PluginLibrary::VersionMajor() const { return versionMajor_(); }
int PluginLibrary::VersionMinor() const { return versionMinor_(); }
bool PluginLibrary::SetDataKey(const std::string& key) const { return setDataKey_(key.c_str()); }
bool PluginLibrary::Prepare(const std::string& folder) const { return prepare_(folder.c_str()); }

bool PluginLibrary::Process(const char* request, std::string* response) {
  response->clear();
  bool whole = false;
  for (;;) {
    uint32_t count =
        process_(nullptr, request, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    if (count < buffer_.size()) {
      // count includes the terminating NUL when the text fitted.
      size_t length = count > 0 ? count - 1 : 0;
      whole = length <= maxResponseBytes_;
      if (whole) response->assign(buffer_.data(), length);
      break;
    }
    // A cut response needs count + 1 bytes. The plug-in stops counting at the largest 32-bit
    // count, so that count only says the response is at least that long.
    if (count > maxResponseBytes_ || count == UINT32_MAX) break;
    buffer_.resize(static_cast<size_t>(count) + 1);
  }
  if (buffer_.size() > kKeptBufferBytes) std::vector<char>(kFirstBufferBytes).swap(buffer_);
  return whole;
}

std::string PluginLibrary::Schema() const {
  uint32_t count = schema_(nullptr, 0);
  std::vector<char> buffer(static_cast<size_t>(count) + 1);
  count = schema_(buffer.data(), static_cast<uint32_t>(buffer.size()));
  return std::string(buffer.data(), count > 0 ? count - 1 : 0);
}

}  // namespace tkbtool
