// Setting the plug-in up the way every host tool of this repository does: the default plug-in and
// data folder relative to the executable, the data key from a key file or the environment, the
// bound on the size of a response, and the exact reason when a data folder does not prepare. The
// key is never written anywhere.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_
#define TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_

#include <cstddef>
#include <string>

#include "command_line.h"
#include "data_key_source.h"
#include "plugin_library.h"

namespace tkbtool {

// Where the plug-in and its data are, the key file, and how long a response may be: the options
// every host tool takes.
struct HostOptions {
  std::string plugin;
  std::string data;
  std::string keyFile;
  std::string maxResponseBytesText;  // as given; empty for the default
  size_t maxResponseBytes = PluginLibrary::kDefaultMaxResponseBytes;  // read from the text
};

// The member of `options` that the command-line option `arg` (--plugin, --data, --key-file or
// --max-response-bytes) sets, or null for any other argument.
std::string* HostOptionTarget(const std::string& arg, HostOptions* options);

// Fills in what was not given: the plug-in and the packed sample data set, found relative to the
// executable where they are installed (bin/../lib/libtkbgroup.so.1, bin/../share/tkbgroup/sample/)
// or else where the build puts them. The data folder text gets its final "/". False with *error
// set, for the usage message, when the response bound given is not a count in its range.
bool ApplyHostDefaults(HostOptions* options, std::string* error);

// Reads `text` as a decimal count from `min` to `max` into *value; false for anything else
// (signs, spaces, an empty text, a count out of range).
bool ParseCount(const std::string& text, unsigned long long min, unsigned long long max,
                unsigned long long* value);

// What a host reports for a spell whose response (or other `text` of the plug-in, such as its
// explanation) is longer than `maxResponseBytes`.
std::string ResponseTooLargeMessage(size_t maxResponseBytes, const char* text = "response");

// The folder of the running executable, with a final "/".
std::string ExecutableFolder();

// --version of a tool that loads the plug-in: "TOOL (tkbgroup) VERSION", then the plug-in that
// the --plugin of `line` (else the default) names, by the real path of the file loaded, with its
// name and description. The plug-in is loaded and unloaded, not prepared. Returns the status to
// exit with: 0, or 2 with the reason on standard error when the plug-in does not load.
int PrintVersionAndPlugin(const char* tool, const CommandLine& line);

// Loads the plug-in, hands it the key and the response bound, and prepares it over the data
// folder (which ends with "/"). False with *error set, in words for the user, at the first step
// that fails; for a folder that does not prepare, its exact fault (see preparation_check.h).
bool LoadAndPrepare(const HostOptions& options, PluginLibrary* plugin, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_HOST_SETUP_H_
