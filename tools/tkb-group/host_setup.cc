#include "host_setup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "preparation_check.h"

namespace tkbtool {
namespace {

// The plug-in answers every request, even one it cannot read, in far less.
constexpr size_t kSmallestMaxResponseBytes = 1024;

// A byte count as a person would say it: in the largest binary unit that divides it.
std::string SizeText(size_t bytes) {
  const char* const units[] = {"GiB", "MiB", "KiB"};
  const int shifts[] = {30, 20, 10};
  for (int i = 0; i < 3; ++i) {
    size_t unit = size_t{1} << shifts[i];
    if (bytes >= unit && bytes % unit == 0) {
      return std::to_string(bytes / unit) + " " + units[i];
    }
  }
  return std::to_string(bytes) + " bytes";
}

// Where the build puts the plug-in and the packed sample data, from a tool's folder in the build
// (build/tools/NAME/). The installed places, TKB_INSTALLED_PLUGIN and TKB_INSTALLED_DATA, are
// given by the build from its install layout (bindir to libdir and to datadir/tkbgroup).
const char kBuiltPlugin[] = "../../libtkbgroup.so";
const char kBuiltData[] = "../../data/sample/";

// The installed place relative to the tool's `folder` when it is there, else the build's. A tool
// that finds neither names the installed place in its error, as a tool run from the build finds
// its own.
std::string InstalledOrBuilt(const std::string& folder, const char* installed, const char* built) {
  if (access((folder + installed).c_str(), F_OK) != 0 &&
      access((folder + built).c_str(), F_OK) == 0) {
    return folder + built;
  }
  return folder + installed;
}

}  // namespace

std::string* HostOptionTarget(const std::string& arg, HostOptions* options) {
  if (arg == "--plugin") return &options->plugin;
  if (arg == "--data") return &options->data;
  if (arg == "--key-file") return &options->keyFile;
  if (arg == "--max-response-bytes") return &options->maxResponseBytesText;
  return nullptr;
}

bool ApplyHostDefaults(HostOptions* options, std::string* error) {
  const std::string folder = ExecutableFolder();
  if (options->plugin.empty()) {
    options->plugin = InstalledOrBuilt(folder, TKB_INSTALLED_PLUGIN, kBuiltPlugin);
  }
  if (options->data.empty()) {
    options->data = InstalledOrBuilt(folder, TKB_INSTALLED_DATA, kBuiltData);
  }
  if (options->data.back() != '/') options->data.push_back('/');
  if (options->maxResponseBytesText.empty()) return true;
  unsigned long long bytes = 0;
  if (!ParseCount(options->maxResponseBytesText, kSmallestMaxResponseBytes,
                  PluginLibrary::kLargestMaxResponseBytes, &bytes)) {
    *error = "--max-response-bytes must be a number from " +
             std::to_string(kSmallestMaxResponseBytes) + " to " +
             std::to_string(PluginLibrary::kLargestMaxResponseBytes);
    return false;
  }
  options->maxResponseBytes = static_cast<size_t>(bytes);
  return true;
}

bool ParseCount(const std::string& text, unsigned long long min, unsigned long long max,
                unsigned long long* value) {
  // Nineteen digits always fit the type; a longer text is out of any range asked for here.
  if (text.empty() || text.size() > 19 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return *value >= min && *value <= max;
}

std::string ResponseTooLargeMessage(size_t maxResponseBytes, const char* text) {
  return std::string("the ") + text + " is larger than " + SizeText(maxResponseBytes) +
         " (--max-response-bytes)";
}

std::string ExecutableFolder() {
  char path[4096];
  ssize_t size = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (size <= 0) return "./";
  path[size] = '\0';
  std::string text(path);
  return text.substr(0, text.rfind('/') + 1);
}

int PrintVersionAndPlugin(const char* tool, const CommandLine& line) {
  std::printf("%s\n", ToolVersion(tool).c_str());
  HostOptions options;
  for (const auto& [name, value] : line.options()) {
    if (name == "--plugin") options.plugin = value;
  }
  std::string error;
  ApplyHostDefaults(&options, &error);
  PluginLibrary plugin;
  if (!plugin.Load(options.plugin, &error)) {
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return 2;
  }
  // The file itself, not the links and ".." on the way to it: its name carries the version.
  char* real = realpath(options.plugin.c_str(), nullptr);
  std::string path = real != nullptr ? real : options.plugin;
  std::free(real);
  std::printf("plug-in: %s (%s, %s)\n", path.c_str(), plugin.Name().c_str(),
              plugin.Description().c_str());
  return 0;
}

bool LoadAndPrepare(const HostOptions& options, PluginLibrary* plugin, std::string* error) {
  if (!plugin->Load(options.plugin, error)) return false;
  plugin->SetMaxResponseBytes(options.maxResponseBytes);
  std::string key;
  if (!ReadDataKey(options.keyFile, &key, error)) return false;
  if (!key.empty() && !plugin->SetDataKey(key)) {
    *error = "the plug-in refused the data key";
    return false;
  }
  if (!plugin->Prepare(options.data)) {
    *error = PreparationProblem(options.data, key, "--data PACKED/");
    if (error->empty()) {
      *error = "the reference data in " + options.data + " did not prepare in the plug-in " +
               options.plugin +
               ", though it prepares with the loader of this tool: the plug-in is of another "
               "build (another version, or another built-in data key)";
    }
    return false;
  }
  return true;
}

}  // namespace tkbtool
