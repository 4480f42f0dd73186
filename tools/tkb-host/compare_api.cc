// The C interface of the comparison of two releases (include/tkbgroup/extract.h) over
// ReleaseComparison, so that a host in another language pairs and counts spells by the same code
// as tkb-group --compare. Nothing may throw across the interface.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <new>
#include <string>
#include <vector>

#include "cell_table.h"
#include "release_compare.h"
#include "response_tally.h"
#include "tkbgroup/extract.h"

struct tkbx_compare {
  tkbtool::ReleaseComparison comparison;
  tkbtool::ResponseTally tally;
  tkbhost::CellTable rows;
  tkbhost::CellTable names;
  std::string summary;
};

namespace {

// The outcome is counted as tkb-group counts it, by the summary's own scan of the response.
tkbtool::SpellGrouping GroupingOf(tkbx_compare* compare, const std::string& spellId,
                                  const std::string& mode, const char* response, size_t length) {
  tkbtool::SpellGrouping grouping;
  grouping.spellId = spellId;
  grouping.mode = mode;
  if (response == nullptr) return grouping;
  const std::string text(response, length);
  tkbtool::Summary one;
  if (!compare->tally.Count(text, &one)) return grouping;
  int outcome = 0;
  while (outcome < tkbtool::kRejected && one.spellsBy[outcome] == 0) ++outcome;
  grouping.outcome = static_cast<tkbtool::Outcome>(outcome);
  tkbtool::ReadSpellGrouping(text, &grouping);
  return grouping;
}

}  // namespace

extern "C" {

tkbx_compare* tkbx_compare_open(void) {
  try {
    auto* compare = new tkbx_compare;
    compare->names.Add(tkbtool::ReleaseComparison::Columns(false));
    compare->names.columns = compare->rows.columns = compare->names.lengths.size();
    return compare;
  } catch (...) {
    return nullptr;
  }
}

void tkbx_compare_close(tkbx_compare* compare) { delete compare; }

int tkbx_compare_add(tkbx_compare* compare, const char* spell_id, size_t spell_id_length,
                     const char* mode, size_t mode_length, const char* response_a,
                     size_t response_a_length, const char* response_b, size_t response_b_length) {
  if (compare == nullptr || (spell_id == nullptr && spell_id_length != 0) ||
      (mode == nullptr && mode_length != 0)) {
    return TKBX_ERROR;
  }
  try {
    const std::string id(spell_id == nullptr ? "" : std::string(spell_id, spell_id_length));
    const std::string name(mode == nullptr ? "" : std::string(mode, mode_length));
    tkbtool::SpellGrouping a = GroupingOf(compare, id, name, response_a, response_a_length);
    tkbtool::SpellGrouping b = GroupingOf(compare, id, name, response_b, response_b_length);
    std::vector<std::string> cells;
    compare->comparison.Add(a, b, &cells);
    compare->rows.Add(cells);
    return TKBX_OK;
  } catch (...) {
    return TKBX_ERROR;
  }
}

int tkbx_compare_table(const tkbx_compare* compare, int names, tkbx_table* out) {
  if (compare == nullptr || out == nullptr) return TKBX_ERROR;
  const tkbhost::CellTable& source = names ? compare->names : compare->rows;
  out->rows = source.rows;
  out->columns = source.columns;
  out->text = source.text.c_str();
  out->lengths = source.lengths.data();
  return TKBX_OK;
}

const char* tkbx_compare_summary(tkbx_compare* compare, size_t* length) {
  if (compare == nullptr) return nullptr;
  try {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    // The data folders' code tables are the caller's to read; the transitions come without
    // descriptions.
    const tkbtool::TkbDescriptions none;
    compare->comparison.WriteJsonMembers(none, none, &writer);
    writer.EndObject();
    compare->summary.assign(buffer.GetString(), buffer.GetSize());
  } catch (...) {
    return nullptr;
  }
  if (length != nullptr) *length = compare->summary.size();
  return compare->summary.c_str();
}

}  // extern "C"
