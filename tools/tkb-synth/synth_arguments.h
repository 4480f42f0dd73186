// The command line of tkb-synth, read by the shared CommandLine (--name VALUE or --name=VALUE,
// matched whole) into the generator's options and the two output folders. Kept apart from main
// so that its test can give it command lines.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_SYNTH_ARGUMENTS_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_SYNTH_ARGUMENTS_H_

#include <string>

#include "code_sets.h"

namespace tkbtool {

struct SynthArguments {
  enum Action { kGenerate, kHelp, kVersion };
  Action action = kGenerate;
  SynthOptions options;
  std::string tableDir;
  std::string requestDir;
};

// False with *error set, in words for the user, for a command line that is not one.
bool ParseSynthArguments(int argc, char** argv, SynthArguments* arguments, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_SYNTH_ARGUMENTS_H_
