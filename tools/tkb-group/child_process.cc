#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace tkbtool {

bool WaitForChild(pid_t pid, const std::string& name, int* status, std::string* error) {
  pid_t got;
  do {
    got = waitpid(pid, status, 0);
  } while (got < 0 && errno == EINTR);
  if (got >= 0) return true;
  *error = "cannot wait for " + name + ": " + std::strerror(errno);
  return false;
}

std::string ChildEnding(const std::string& name, int status) {
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    return name + " was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) +
           ")";
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return code == 0 ? std::string() : name + " failed with exit status " + std::to_string(code);
}

void StopChild(pid_t pid) {
  kill(pid, SIGTERM);
  int status;
  std::string ignored;  // the run has already failed for a reason of its own
  WaitForChild(pid, "", &status, &ignored);
}

}  // namespace tkbtool
