// The CSV header of an extract, checked against the schema of its mode before anything is
// grouped. PlanHeader decides what each column feeds (the spell id, an episode item, an element
// of a list item, or nothing but the output, for a kept column) and finds what would make the
// grouping wrong without a word: a column that is no item of the mode (often a misspelt or wrongly
// cased one; the item meant is named when one is close), a required item that no column gives, a
// column given twice, and a file cut by another delimiter than the comma. The hosts refuse a header
// with problems, quoting them, so that no extract is grouped from columns that are not read. The
// Python package checks frames by this code too, through libtkbhost.so (tools/tkb-host/).
#ifndef TKBGROUP_TOOLS_TKB_GROUP_HEADER_CHECK_H_
#define TKBGROUP_TOOLS_TKB_GROUP_HEADER_CHECK_H_

#include <string>
#include <vector>

#include "schema.h"

namespace tkbtool {

// The spell column when the caller names none. Without it in the header each row is a spell;
// a spell column of another name must be there.
extern const char kDefaultSpellColumn[];

struct HeaderRules {
  std::string spellColumn = kDefaultSpellColumn;
  // Unknown columns are then ignored (and listed in ignoredNote) rather than refused.
  bool allowUnknownColumns = false;
  // How the host's user asks for that ("--allow-unknown-columns"), named in the refusal.
  std::string allowSwitch;
  // The delimiter the extract is read with, and how the user asks for another ("--delimiter"),
  // named in the refusal of a header that looks cut by another.
  char delimiter = ',';
  std::string delimiterSwitch;
  // Columns carried from the input into the output as they stand (--keep-columns): each must be
  // in the header; one that is no item of the mode is then neither grouped nor refused.
  std::vector<std::string> keptColumns;
  std::string keepSwitch;  // "--keep-columns", named when a kept column is missing
};

struct HeaderColumn {
  enum Kind { kIgnored, kSpellId, kScalar, kListElement, kJoinedList };
  Kind kind = kIgnored;
  std::string item;  // the item the column feeds
  int number = 0;    // kListElement: the number after the "_"
};

struct HeaderPlan {
  std::vector<HeaderColumn> columns;  // one per header cell
  bool hasSpellColumn = false;
  // One line each, "<column>: <what is wrong>; <the fix>"; the header is fit when there are none.
  std::vector<std::string> problems;
  // Whether every problem is an unknown column that the allow switch would let through.
  bool onlyUnknownColumns = false;
  // The unknown columns let through, each with the item meant when one is close.
  std::vector<std::string> ignored;
  // The header positions of rules.keptColumns, in their order (when the header fits).
  std::vector<size_t> kept;
  // The delimiter a one-column header seems to be cut by, or 0.
  char otherDelimiter = 0;
};

// Plans the columns of `header` (the cells of its first row) for `mode`.
HeaderPlan PlanHeader(const std::vector<std::string>& header, const ModeSchema& mode,
                      const HeaderRules& rules);

// The refusal of a header with problems: a line naming the mode, a line per problem and, when
// letting unknown columns through would mend them all, how to ask for that.
std::string HeaderRefusal(const HeaderPlan& plan, const ModeSchema& mode, const HeaderRules& rules);

// The note for the user when unknown columns were let through ("" when none were).
std::string IgnoredColumnsNote(const HeaderPlan& plan);

// The note for the user when the header has no spell column, so that each row is a spell.
std::string NoSpellColumnNote(const std::string& spellColumn);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_HEADER_CHECK_H_
