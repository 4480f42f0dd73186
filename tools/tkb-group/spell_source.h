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

#include <memory>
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

// SpellAssembler turns the data rows of a CSV extract, given in order after a header that fits
// the mode, into units: one request per spell (adjacent rows with the same spell column value;
// without a spell column each row is a spell, numbered by its data row), and a rejected unit for
// a row whose cell count differs from the header's (the spell around it goes on). SpellSource
// feeds it the records of a file; the C interface of the hosts (include/tkbgroup/extract.h) the
// rows its caller gives. `mode` must outlive the assembler.
class SpellAssembler {
 public:
  SpellAssembler(const ModeSchema* mode, HeaderPlan plan, uint64_t rowsBefore);
  SpellAssembler(const SpellAssembler&) = delete;
  SpellAssembler& operator=(const SpellAssembler&) = delete;

  // Takes the next data row, which starts on input line `line`, and leaves *cells with the memory
  // of an earlier row (any cells), for the next to be read into.
  // True with *unit set when a unit is complete: the row itself, rejected, or the spell before
  // it, which the row does not continue.
  bool AddRow(std::vector<std::string>* cells, uint64_t line, WorkUnit* unit);

  // Counts a row that could not be read at all as a rejected unit giving `reason`.
  void RejectRow(uint64_t line, std::string reason, WorkUnit* unit);

  // At the end of the input: true with the spell still being assembled in *unit.
  bool Finish(WorkUnit* unit);

  const HeaderPlan& plan() const { return plan_; }
  // The data rows given so far, rejected ones included.
  uint64_t dataRows() const { return dataRows_; }
  // The rows of the last spell completed.
  size_t lastSpellRows() const { return lastSpellRows_; }

 private:
  struct ListItem {
    std::string name;
    std::vector<size_t> joinedColumns;             // ";"-separated layout
    std::vector<std::pair<int, size_t>> numbered;  // (number, column), sorted by number
  };

  void PlanLists();
  void CompleteSpell(WorkUnit* unit);

  const ModeSchema* mode_;
  const HeaderPlan plan_;
  const uint64_t rowsBefore_;
  std::vector<ListItem> lists_;
  uint64_t dataRows_ = 0;
  size_t lastSpellRows_ = 0;

  // The rows of the spell being assembled: the first spellRowCount_; the others are kept for
  // their memory.
  std::vector<std::vector<std::string>> spellRows_;
  size_t spellRowCount_ = 0;
  uint64_t spellLine_ = 0;
  std::string spellId_;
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
  bool hasSpellColumn() const { return assembler_->plan().hasSpellColumn; }
  std::string ignoredColumnsNote() const { return IgnoredColumnsNote(assembler_->plan()); }

  // CSV: the data rows read so far.
  uint64_t dataRows() const { return assembler_ ? assembler_->dataRows() : 0; }

  // Clears *batch and fills it with up to `maxUnits` units; false when the input is exhausted
  // and nothing was added.
  bool NextBatch(size_t maxUnits, WorkBatch* batch);

 private:
  bool StartJsonl(std::string* error);
  bool NextJsonlUnit(WorkUnit* unit);
  bool NextCsvUnit(WorkUnit* unit);

  InputStream* in_;
  std::string inputName_;
  Format format_;
  const ModeSchema* mode_;
  SourceOptions options_;

  // CSV: made by Start once the header fits.
  std::unique_ptr<SpellAssembler> assembler_;

  // JSONL: the first line, read ahead by Start.
  bool haveFirstLine_ = false;
  uint64_t firstLineNumber_ = 0;

  std::vector<std::string> row_;
  bool exhausted_ = false;
  std::string line_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SPELL_SOURCE_H_
