// The command-line conventions every tool of this repository follows: options are long names
// matched exactly (never by an abbreviation, so that no misspelt option is taken for another),
// given as "--name value" or "--name=value"; "-h" is "--help"; "--" ends the options; "-" alone
// is an operand (standard input). A usage error is one line and a pointer to --help.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_COMMAND_LINE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_COMMAND_LINE_H_

#include <string>
#include <utility>
#include <vector>

namespace tkbtool {

struct OptionSpec {
  const char* name;  // with its leading "--"
  bool takesValue;
};

class CommandLine {
 public:
  // Parses argv[1..argc) against `specs`. False with *error set, in words for the user, for an
  // unknown option, a missing value or a value given to a flag. An error names the option only,
  // never the value given with "=": a misspelt option may carry a secret.
  bool Parse(int argc, char** argv, const std::vector<OptionSpec>& specs, std::string* error);

  // The options met, in command-line order, as (name with "--", value or "").
  const std::vector<std::pair<std::string, std::string>>& options() const { return options_; }
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  std::vector<std::pair<std::string, std::string>> options_;
  std::vector<std::string> operands_;
};

// Writes "TOOL: MESSAGE" and "Try 'TOOL --help'." to standard error; returns 2, the usage-error
// status of every tool.
int ReportUsageError(const char* tool, const std::string& message);

// "TOOL (tkbgroup) VERSION": the project's version, for --version.
std::string ToolVersion(const char* tool);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_COMMAND_LINE_H_
