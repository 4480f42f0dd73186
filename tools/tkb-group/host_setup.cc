#include "host_setup.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tkbtool {
namespace {

const char* const kTableFiles[] = {"ValidationLists.csv.enc", "Lists.csv.enc",
                                   "RuleDefs.csv.enc",        "TriggerAndRulesToTkb.csv.enc",
                                   "Combination.csv.enc",     "Code.csv.enc"};

}  // namespace

std::string* HostOptionTarget(const std::string& arg, HostOptions* options) {
  if (arg == "--plugin") return &options->plugin;
  if (arg == "--data") return &options->data;
  if (arg == "--key-file") return &options->keyFile;
  return nullptr;
}

void ApplyHostDefaults(HostOptions* options) {
  const std::string folder = ExecutableFolder();
  if (options->plugin.empty()) options->plugin = folder + "../../libtkbgroup.so";
  if (options->data.empty()) options->data = folder + "../../data/sample/";
  if (options->data.back() != '/') options->data.push_back('/');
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
