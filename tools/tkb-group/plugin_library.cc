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

// The text of a buffer that the count says holds it whole.
void AssignWhole(const std::vector<char>& buffer, uint32_t count, std::string* text) {
  text->assign(buffer.data(), count > 0 ? count - 1 : 0);
}

}  // namespace

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool PluginLibrary::Load(const std::string& path, std::string* error) {
  path_ = path;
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

PluginLibrary::Fill PluginLibrary::Take(uint32_t count, std::vector<char>* buffer) const {
  if (count < buffer->size()) {
    // count includes the terminating NUL when the text fitted.
    size_t length = count > 0 ? count - 1 : 0;
    return length <= maxResponseBytes_ ? Fill::kWhole : Fill::kTooLarge;
  }
  // A cut text needs count + 1 bytes. The plug-in stops counting at the largest 32-bit count,
  // so that count only says the text is at least that long.
  if (count > maxResponseBytes_ || count == UINT32_MAX) return Fill::kTooLarge;
  buffer->resize(static_cast<size_t>(count) + 1);
  return Fill::kGrow;
}

void PluginLibrary::ShrinkGrown(std::vector<char>* buffer) {
  if (buffer->size() > kKeptBufferBytes) std::vector<char>(kFirstBufferBytes).swap(*buffer);
}

bool PluginLibrary::Process(const char* request, std::string* response) {
  response->clear();
  Fill fill;
  uint32_t count;
  do {
    count = process_(nullptr, request, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    fill = Take(count, &buffer_);
  } while (fill == Fill::kGrow);
  if (fill == Fill::kWhole) AssignWhole(buffer_, count, response);
  ShrinkGrown(&buffer_);
  return fill == Fill::kWhole;
}

bool PluginLibrary::LoadExplaining(std::string* error) {
  processExplained_ = reinterpret_cast<ProcessExplainedFn>(dlsym(handle_, "CS_ProcessExplained"));
  if (processExplained_ != nullptr) return true;
  *error = "the plug-in " + path_ +
           " does not export CS_ProcessExplained, so it cannot explain its groupings: use a "
           "plug-in that does";
  return false;
}

PluginLibrary::Explained PluginLibrary::ProcessExplained(const char* request, std::string* response,
                                                         std::string* explanation) {
  response->clear();
  explanation->clear();
  if (explanationBuffer_.empty()) explanationBuffer_.resize(kFirstBufferBytes);
  Fill fill;
  Fill explanationFill;
  uint32_t count;
  uint32_t explanationCount;
  do {
    explanationCount = 0;
    count = processExplained_(nullptr, request, buffer_.data(),
                              static_cast<uint32_t>(buffer_.size()), explanationBuffer_.data(),
                              static_cast<uint32_t>(explanationBuffer_.size()), &explanationCount);
    fill = Take(count, &buffer_);
    explanationFill = Take(explanationCount, &explanationBuffer_);
    // Each text is asked again only while the other is still to be had.
  } while (fill == Fill::kGrow || (fill == Fill::kWhole && explanationFill == Fill::kGrow));
  Explained taken = fill != Fill::kWhole              ? Explained::kNeither
                    : explanationFill != Fill::kWhole ? Explained::kResponseOnly
                                                      : Explained::kBoth;
  if (taken != Explained::kNeither) AssignWhole(buffer_, count, response);
  if (taken == Explained::kBoth) AssignWhole(explanationBuffer_, explanationCount, explanation);
  ShrinkGrown(&buffer_);
  ShrinkGrown(&explanationBuffer_);
  return taken;
}

std::string PluginLibrary::Schema() const {
  uint32_t count = schema_(nullptr, 0);
  std::vector<char> buffer(static_cast<size_t>(count) + 1);
  count = schema_(buffer.data(), static_cast<uint32_t>(buffer.size()));
  return std::string(buffer.data(), count > 0 ? count - 1 : 0);
}

}  // namespace tkbtool
