#include "host_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tkbtool {
namespace {

const char* const kTableFiles[] = {"ValidationLists.csv.enc", "Lists.csv.enc",
                                   "RuleDefs.csv.enc",        "TriggerAndRulesToTkb.csv.enc",
                                   "Combination.csv.enc",     "Code.csv.enc"};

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
  if (options->plugin.empty()) options->plugin = folder + "../../libtkbgroup.so";
  if (options->data.empty()) options->data = folder + "../../data/sample/";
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

std::string ResponseTooLargeMessage(size_t maxResponseBytes) {
  return "the response is larger than " + SizeText(maxResponseBytes) + " (--max-response-bytes)";
}

std::string ExecutableFolder() {
  char path[4096];
  ssize_t size = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (size <= 0) return "./";
  path[size] = '\0';
  std::string text(path);
  return text.substr(0, text.rfind('/') + 1);
}

std::string PrepareFailure(const std::string& folder) {
  for (const char* table : kTableFiles) {
    std::string path = folder + table;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return "the reference data file " + path + " is missing";
    if (!S_ISREG(info.st_mode) || access(path.c_str(), R_OK) != 0) {
      return "the reference data file " + path + " cannot be read";
    }
  }
  return "the reference data in " + folder +
         " did not prepare: the data key does not fit the data, or the data is damaged or "
         "incomplete";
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
    *error = PrepareFailure(options.data);
    return false;
  }
  return true;
}

}  // namespace tkbtool
