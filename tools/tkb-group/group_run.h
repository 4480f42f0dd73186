// The jobs of a tkb-group run after its command line is read: grouping the inputs into the
// output files (RunGrouping), and printing the data dictionary of a mode (RunDictionary, for
// --columns and --template). Each returns the status the tool exits with, having said why on
// standard error when it is not 0.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_GROUP_RUN_H_
#define TKBGROUP_TOOLS_TKB_GROUP_GROUP_RUN_H_

#include <csignal>

#include "group_options.h"

namespace tkbtool {

// The status of a run whose standard output lost its reader: main ends as SIGPIPE would end
// it, once the run has cleaned up.
constexpr int kBrokenPipe = 128 + SIGPIPE;

// Groups every input into the outputs, which appear whole or not at all. `options` as
// ParseOptions leaves them; the output prefix is taken from --out here.
int RunGrouping(GroupOptions* options);

// --columns and --template: the data dictionary of a mode, from the plug-in's schema.
int RunDictionary(const GroupOptions& options);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_GROUP_RUN_H_
