// Setting the plug-in up the way every host tool of this repository does: the default plug-in and
// data folder beside the executable, the data key from a key file or the environment, and a
// plain reason when a data folder does not prepare. The key is never written anywhere.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_
#define TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_

#include <string>

#include "data_key_source.h"
#include "plugin_library.h"

namespace tkbtool {

// The folder of the running executable, with a final "/".
std::string ExecutableFolder();

// Names what is wrong with a data folder that did not prepare.
std::string PrepareFailure(const std::string& folder);

// Loads the plug-in at `pluginPath`, hands it the key and prepares it over `dataFolder` (which
// ends with "/"). False with *error set, in words for the user, at the first step that fails.
bool LoadAndPrepare(const std::string& pluginPath, const std::string& dataFolder,
                    const std::string& keyFile, PluginLibrary* plugin, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_
