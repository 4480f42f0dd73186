// Setting the plug-in up the way every host tool of this repository does: the default plug-in and
// data folder beside the executable, the data key from a key file or the environment, and a
// plain reason when a data folder does not prepare. The key is never written anywhere.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_
#define TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_

#include <string>

#include "data_key_source.h"
#include "plugin_library.h"

namespace tkbtool {

// Where the plug-in and its data are, and the key file: the options every host tool takes.
struct HostOptions {
  std::string plugin;
  std::string data;
  std::string keyFile;
};

// The member of `options` that the command-line option `arg` (--plugin, --data or --key-file)
// sets, or null for any other argument.
std::string* HostOptionTarget(const std::string& arg, HostOptions* options);

// Fills in what was not given: the plug-in and the packed sample data set of the build, found
// beside the executable. The data folder text gets its final "/".
void ApplyHostDefaults(HostOptions* options);

// The folder of the running executable, with a final "/".
std::string ExecutableFolder();

// What keeps the reference table at `path` from loading (a missing file, the reason it cannot
// be read), or "" when it reads to its end. The plug-in answers only true or false, so a host
// reads the file itself to name the reason; as the plug-in does, it never blocks on a FIFO and
// reads only a regular file.
std::string TableFileProblem(const std::string& path);

// Names what is wrong with a data folder that did not prepare.
std::string PrepareFailure(const std::string& folder);

// Loads the plug-in, hands it the key and prepares it over the data folder (which ends with "/").
// False with *error set, in words for the user, at the first step that fails.
bool LoadAndPrepare(const HostOptions& options, PluginLibrary* plugin, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_
