// The temporary files of a run not yet renamed into place, removed when a signal ends the run
// (SIGINT, SIGTERM or SIGHUP, unless ignored from the start): the first file registered installs
// a handler that removes every file still registered and then ends the process by the same
// signal, as it would have ended without the handler. A process forked from this one starts with
// an empty registry, so that a signal ending a worker removes nothing of its parent's.
//
// Register and Unregister are called from one thread at a time; the handler may run at any point.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_TEMPORARY_FILES_H_
#define TKBGROUP_TOOLS_TKB_GROUP_TEMPORARY_FILES_H_

#include <string>

namespace tkbtool {

// Registers `path` for removal; false when the registry is full or the name too long (the file
// then stays behind if a signal ends the run).
bool RegisterTemporaryFile(const std::string& path);

// Takes `path` off the registry: it has been renamed into place or removed.
void UnregisterTemporaryFile(const std::string& path);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_TEMPORARY_FILES_H_
