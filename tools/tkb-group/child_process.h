// What the hosts' forked processes (the workers, the process of a second release) share: waiting
// for one to end, saying how it ended, and stopping one. The pid must be a child of the calling
// process that has not been waited for yet.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_CHILD_PROCESS_H_
#define TKBGROUP_TOOLS_TKB_GROUP_CHILD_PROCESS_H_

#include <sys/types.h>

#include <string>

namespace tkbtool {

// Waits for `pid` to end and sets *status (as waitpid does). False with *error set, naming the
// process by `name`, when it cannot be waited for.
bool WaitForChild(pid_t pid, const std::string& name, int* status, std::string* error);

// How a process named `name` ended with `status`, for the user: "NAME was killed by signal 9
// (Killed)", "NAME failed with exit status 3"; "" when it ended with status 0.
std::string ChildEnding(const std::string& name, int status);

// Asks `pid` to end (SIGTERM) and waits for it; for a run that has already failed.
void StopChild(pid_t pid);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_CHILD_PROCESS_H_
