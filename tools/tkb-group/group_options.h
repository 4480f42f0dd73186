// The command line of tkb-group: its options, their usage text, and the rules by which they
// combine and name the output. Every option of the tool is parsed here, and only here.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_GROUP_OPTIONS_H_
#define TKBGROUP_TOOLS_TKB_GROUP_GROUP_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "explain_output.h"
#include "host_setup.h"
#include "spell_source.h"

namespace tkbtool {

constexpr char kGroupTool[] = "tkb-group";

struct GroupOptions {
  HostOptions host;
  std::string format;
  std::string to;
  std::string mode;
  std::string spellColumn = kDefaultSpellColumn;
  bool allowUnknownColumns = false;
  std::vector<std::string> keepColumns;
  char delimiter = ',';
  uint64_t limit = 0;  // 0: no limit
  std::string out;
  std::string summaryJson;
  std::string tariff;        // --tariff: the prices of what is grouped
  ExplainSelection explain;  // --explain
  int jobs = 0;
  bool quiet = false;
  std::string columnsMode;   // --columns: print the dictionary and stop
  std::string templateMode;  // --template: write the header of an empty extract and stop
  std::vector<std::string> inputs;
  std::vector<std::pair<std::string, std::string>> given;  // the options as given, for provenance

  // --columns or --template: a run that prints a mode's data dictionary and groups nothing.
  bool dictionary() const { return !columnsMode.empty() || !templateMode.empty(); }
};

// Reads the command line into *options, with the defaults filled in. False with *error for a
// usage error; *exit set to the status to end with (the text printed) for --help and --version.
bool ParseOptions(int argc, char** argv, GroupOptions* options, std::optional<int>* exit,
                  std::string* error);

// The --out rule: a name that ends in the output's extension is the file itself (for CSV, the
// names of the three files are made from it without ".csv"); any other is a prefix to which the
// extension is added. Returns the prefix the output files are named from.
std::string OutputPrefix(const std::string& out, const char* extension);

// The format `input` is read in: --format, else its file name's extension.
Format FormatOf(const GroupOptions& options, const std::string& input);

// The format the output is written in: --to, else the input's.
Format OutputFormat(const GroupOptions& options, Format input);

// The usage errors of options that do not go together; "" when they do.
std::string CombinationProblem(const GroupOptions& options, Format input, Format output);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_GROUP_OPTIONS_H_
