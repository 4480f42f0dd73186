// tkb-group: groups whole extracts (JSONL requests or CSV rows) through the plug-in, loaded
// with dlopen like any host. The options are in group_options.cc, the jobs in group_run.cc.
#include <signal.h>

#include <optional>
#include <string>

#include "command_line.h"
#include "group_options.h"
#include "group_run.h"

namespace tkbtool {
namespace {

int Run(int argc, char** argv) {
  // A reader that closes standard output early (`| head`) must not kill the run before it has
  // stopped its workers and removed its temporary files: the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  GroupOptions options;
  std::string error;
  std::optional<int> exit;
  if (!ParseOptions(argc, argv, &options, &exit, &error)) {
    return ReportUsageError(kGroupTool, error);
  }
  if (exit) return *exit;
  return options.dictionary() ? RunDictionary(options) : RunGrouping(&options);
}

}  // namespace
}  // namespace tkbtool

int main(int argc, char** argv) {
  int status = tkbtool::Run(argc, argv);
  if (status == tkbtool::kBrokenPipe) {
    // Ended as other tools end when their reader has gone: by the signal, without a message.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
  }
  return status;
}
