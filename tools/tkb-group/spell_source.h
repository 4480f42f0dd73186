// SpellSource turns one input file into batches of work units: a JSONL file gives one request per
// line, as it stands; a CSV extract gives one request per spell, built from its rows (one row per
// episode; adjacent rows with the same spell column value form one spell). The CSV columns are
// mapped to items with the mode's schema: a list item is either numbered columns (Diagnosis_1,
// Diagnosis_2, ...) or one column of ";"-separated codes. Rows whose cell count differs from the
// header's, a row whose quote is never closed, and JSONL lines holding a NUL byte become rejected
// units. Input is streamed; a batch holds at most the units asked for.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SPELL_SOURCE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SPELL_SOURCE_H_

#include <string>
#include <vector>

#include "csv.h"
#include "schema.h"
#include "work.h"

namespace tkbtool {

enum class Format { kJsonl, kCsv };

class SpellSource {
 public:
  // `mode` (CSV only) must outlive the source; `in` too.
  SpellSource(InputStream* in, std::string inputName, Format format, const ModeSchema* mode,
              std::string spellColumn);
  SpellSource(const SpellSource&) = delete;
  SpellSource& operator=(const SpellSource&) = delete;

  // Reads the CSV header (after a byte-order mark, if any). False with *error set when there is
  // none, or when its quote is never closed.
  bool Start(std::string* error);

  // CSV: whether the header holds the spell column.
  bool hasSpellColumn() const { return hasSpellColumn_; }

  // Clears *batch and fills it with up to `maxUnits` units; false when the input is exhausted
  // and nothing was added.
  bool NextBatch(size_t maxUnits, WorkBatch* batch);

 private:
  struct Column {
    enum Kind { kSpellId, kScalar, kListElement, kJoinedList };
    Kind kind = kScalar;
    std::string item;
    int number = 0;  // kListElement: the number after the "_"
  };
  struct ListItem {
    std::string name;
    std::vector<size_t> joinedColumns;             // ";"-separated layout
    std::vector<std::pair<int, size_t>> numbered;  // (number, column), sorted by number
  };

  bool NextJsonlUnit(WorkUnit* unit);
  bool NextCsvUnit(WorkUnit* unit);
  bool RejectPendingRow(WorkUnit* unit);
  void PlanColumns(const std::vector<std::string>& header);
  void BuildRequest(const std::string& spellId, WorkUnit* unit);

  InputStream* in_;
  std::string inputName_;
  Format format_;
  const ModeSchema* mode_;
  std::string spellColumn_;

  std::vector<Column> columns_;
  std::vector<ListItem> lists_;
  bool hasSpellColumn_ = false;
  size_t idColumn_ = static_cast<size_t>(-1);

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
