// The explanations of a tkb-group run (--explain IDS|all): which spells get one, and the lines of
// PREFIX.explain.jsonl, one a spell in input order:
//   {"SpellId": ID, "Mode": MODE, "Explanation": the plug-in's document}
// or, where the plug-in's explanation cannot be given, {"SpellId": ID, "Mode": MODE, "Error": WHY}.
// The worker that groups a spell writes its line (GroupExplained); the parent, which sees every
// batch's lines, notes which of the spells named were explained, to name at the end those that
// were not. The plug-in must have its explaining call loaded (PluginLibrary::LoadExplaining).
#ifndef TKBGROUP_TOOLS_TKB_GROUP_EXPLAIN_OUTPUT_H_
#define TKBGROUP_TOOLS_TKB_GROUP_EXPLAIN_OUTPUT_H_

#include <set>
#include <string>
#include <vector>

#include "plugin_library.h"

namespace tkbtool {

class ExplainSelection {
 public:
  ExplainSelection() = default;

  // Takes the value of --explain: "all", or spell ids separated by commas. False with *error
  // set, for the usage message, when an id is empty.
  bool Parse(const std::string& text, std::string* error);

  // Whether --explain was given.
  bool asked() const { return all_ || !ids_.empty(); }
  bool Wants(const std::string& spellId) const { return all_ || ids_.count(spellId) != 0; }

  // Notes the spells that the explanation lines `lines` (of one batch) are of.
  void NoteWritten(const std::string& lines);

  // The warning line on the spells named that no line was written for (not in the input, or
  // rejected before grouping), in the order given; "" when every one was explained.
  std::string MissingWarning(const char* tool) const;

 private:
  bool all_ = false;
  std::set<std::string> ids_;
  std::vector<std::string> order_;  // the ids as given, without repeats
  std::set<std::string> written_;   // of ids_, those explained so far
};

// Groups `request` (of spell `spellId` and mode `mode`) through the plug-in's explaining call
// into *response and appends its line to *lines. Returns what PluginLibrary::Process returns: a
// response beyond the bound leaves *response empty. *problem is set when the line gives an error
// in place of the explanation (a response or explanation beyond the bound, an explanation that is
// no JSON document), else cleared.
bool GroupExplained(PluginLibrary* plugin, const std::string& request, const std::string& spellId,
                    const std::string& mode, std::string* response, std::string* lines,
                    std::string* problem);

// Why the texts that PluginLibrary::ProcessExplained gave (`taken`, its result, and
// `explanation`) cannot be passed on, or "" when they can: a response or explanation beyond the
// bound, or an explanation that is no JSON document (a host copies it into an answer of its own,
// which must stay one).
std::string ExplainedProblem(const PluginLibrary& plugin, PluginLibrary::Explained taken,
                             const std::string& explanation);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_EXPLAIN_OUTPUT_H_
