// SpellSource turns one input file into batches of work units: a JSONL file gives one request per
// line, as it stands; a CSV extract gives one request per spell, built from its rows (one row per
// episode; adjacent rows with the same spell column value form one spell, and without a spell
// column each row is a spell, numbered by its data row). The CSV header is checked against the
// mode's schema first (header_check.h) and refused when it does not fit; its columns then map to
// items: a list item is either numbered columns (Diagnosis_1, Diagnosis_2, ...) or one column of
// ";"-separated codes. Rows whose cell count differs from the header's, a row whose quote is never
// closed, and JSONL lines holding a NUL byte become rejected units. Input is streamed; a batch
// holds at most the units asked for.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SPELL_SOURCE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SPELL_SOURCE_H_

#include <string>
#include <vector>

#include "csv.h"
#include "header_check.h"
#include "schema.h"
#include "work.h"

namespace tkbtool {

enum class Format { kJsonl, kCsv };

struct SourceOptions {
  HeaderRules header;  // CSV: the spell column, and whether unknown columns are let through
  // CSV: the data rows of the inputs read before this one in the same run, so that rows taken
  // as spells of their own are numbered on and their ids never repeat.
  uint64_t rowsBefore = 0;
  // JSONL: refuse an input whose first line is no JSON object, as CSV sent without its format.
  bool refuseNonJsonFirstLine = false;
};

class SpellSource {
 public:
  // `mode` (CSV only) must outlive the source; `in` too.
  SpellSource(InputStream* in, std::string inputName, Format format, const ModeSchema* mode,
              SourceOptions options);
  SpellSource(const SpellSource&) = delete;
  SpellSource& operator=(const SpellSource&) = delete;

  // Reads the CSV header (after a byte-order mark, if any) and checks it against the mode. False
  // with *error set when there is none, when its quote is never closed, or when it does not fit
  // the mode; or when a JSONL input is refused as above.
  bool Start(std::string* error);

  // CSV, after Start: whether the header holds the spell column, and the note that lists the
  // unknown columns let through ("" when none were).
  bool hasSpellColumn() const { return plan_.hasSpellColumn; }
  std::string ignoredColumnsNote() const { return IgnoredColumnsNote(plan_); }

  // CSV: the data rows read so far.
  uint64_t dataRows() const { return dataRows_; }

  // Clears *batch and fills it with up to `maxUnits` units; false when the input is exhausted
  // and nothing was added.
  bool NextBatch(size_t maxUnits, WorkBatch* batch);

 private:
  struct ListItem {
    std::string name;
    std::vector<size_t> joinedColumns;             // ";"-separated layout
    std::vector<std::pair<int, size_t>> numbered;  // (number, column), sorted by number
  };

  bool StartJsonl(std::string* error);
  bool NextJsonlUnit(WorkUnit* unit);
  bool NextCsvUnit(WorkUnit* unit);
  bool RejectPendingRow(WorkUnit* unit);
  void PlanLists();
  void BuildRequest(const std::string& spellId, WorkUnit* unit);

  InputStream* in_;
  std::string inputName_;
  Format format_;
  const ModeSchema* mode_;
  SourceOptions options_;

  HeaderPlan plan_;
  std::vector<ListItem> lists_;
  uint64_t dataRows_ = 0;

  // JSONL: the first line, read ahead by Start.
  bool haveFirstLine_ = false;
  uint64_t firstLineNumber_ = 0;

  // CSV look-ahead: the rows of the spell being assembled, and a row read past its end.
  std::vector<std::vector<std::string>> spellRows_;
  uint64_t spellLine_ = 0;
  std::string spellId_;
  std::vector<std::string> row_;
  uint64_t rowLine_ = 0;
  bool havePendingRow_ = false;
  bool exhausted_ = false;
  std::string line_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SPELL_SOURCE_H_
