// The C interface of the extract format (include/tkbgroup/extract.h) over the hosts' own pieces:
// the header check, the spell assembler of SpellSource and the CSV rendering of BatchGrouper,
// so that a host in another language reads and writes extracts by the same code as tkb-group.
// Nothing may throw across the interface: every entry point catches and reports.
#include "tkbgroup/extract.h"

#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "batch_grouper.h"
#include "header_check.h"
#include "pricing.h"
#include "schema.h"
#include "spell_source.h"

namespace {

using tkbtool::CsvRowSink;
using tkbtool::HeaderPlan;
using tkbtool::HeaderRules;
using tkbtool::ModeSchema;
using tkbtool::SpellAssembler;
using tkbtool::Stream;
using tkbtool::WorkUnit;

// Cells kept as the C caller reads them: their bytes one after another, and their lengths.
struct Table {
  size_t rows = 0;
  size_t columns = 0;
  std::string text;
  std::vector<size_t> lengths;

  void Add(const std::vector<std::string>& cells) {
    for (const std::string& cell : cells) {
      text += cell;
      lengths.push_back(cell.size());
    }
    ++rows;
  }
  void Clear() {
    rows = 0;
    text.clear();
    lengths.clear();
  }
};

std::vector<std::string> Cells(const char* text, const size_t* lengths, size_t count,
                               size_t* offset) {
  std::vector<std::string> cells;
  cells.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    cells.emplace_back(text + *offset, lengths[i]);
    *offset += lengths[i];
  }
  return cells;
}

bool ParseCount(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = parsed;
  return true;
}

const char* Text(const std::string& text, size_t* length) {
  if (length != nullptr) *length = text.size();
  return text.c_str();
}

}  // namespace

struct tkbx_extract : public CsvRowSink {
  ModeSchema mode;
  HeaderRules rules;
  uint64_t rowsBefore = 0;
  bool opened = false;
  std::unique_ptr<SpellAssembler> assembler;
  bool finished = false;
  uint64_t rowsGiven = 0;

  std::string message;
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  std::vector<WorkUnit> units;
  std::vector<tkbx_unit> unitViews;
  std::vector<size_t> unitRows;
  Table tables[3];
  Table names[3];
  std::set<std::string> modeNames;  // of the schema, for the rows of a tariff
  std::unique_ptr<tkbtool::Tariff> tariff;

  // The column names of the three tables, the price columns among them once there is a tariff.
  void NameColumns() {
    for (int table = 0; table < 3; ++table) {
      auto stream = static_cast<Stream>(tkbtool::kEpisodes + table);
      std::vector<std::string> columns = tkbtool::CsvColumns(stream, mode);
      names[table].Clear();
      names[table].Add(columns);
      names[table].columns = tables[table].columns = columns.size();
    }
  }

  void Row(Stream stream, const std::vector<std::string>& cells) override {
    tables[stream - tkbtool::kEpisodes].Add(cells);
  }

  int Fail(int status, std::string why) {
    message = std::move(why);
    return status;
  }

  void MakeViews() {
    unitViews.clear();
    for (size_t i = 0; i < units.size(); ++i) {
      const WorkUnit& unit = units[i];
      tkbx_unit view;
      view.kind = unit.kind == WorkUnit::kRequest ? TKBX_REQUEST : TKBX_REJECTED;
      view.first_row = unit.line;
      view.rows = unitRows[i];
      view.spell_id = unit.spellId.c_str();
      view.spell_id_length = unit.spellId.size();
      view.text = unit.text.c_str();
      view.text_length = unit.text.size();
      unitViews.push_back(view);
    }
  }

  void AddUnit(WorkUnit* unit) {
    unitRows.push_back(unit->kind == WorkUnit::kRequest ? assembler->lastSpellRows() : 1);
    if (tariff != nullptr && unit->kind == WorkUnit::kRequest) {
      std::vector<std::string> added;  // the tables hold the schema's items only
      tkbtool::AskForPricingItems(&unit->text, &added);
    }
    units.push_back(std::move(*unit));
    *unit = WorkUnit();
  }

  void ClearUnits() {
    units.clear();
    unitRows.clear();
    unitViews.clear();
  }
};

namespace {

// Runs `body` with the message cleared; an exception becomes TKBX_ERROR with its text.
template <typename Body>
int Guarded(tkbx_extract* extract, Body body) {
  if (extract == nullptr) return TKBX_ERROR;
  try {
    extract->message.clear();
    if (!extract->opened) return extract->Fail(TKBX_ERROR, "the extract reader did not open");
    return body();
  } catch (const std::bad_alloc&) {
    return extract->Fail(TKBX_ERROR, "out of memory");
  } catch (const std::exception& error) {
    return extract->Fail(TKBX_ERROR, error.what());
  } catch (...) {
    return extract->Fail(TKBX_ERROR, "an unexpected failure");
  }
}

int SetOption(tkbx_extract* x, const std::string& name, const std::string& value) {
  if (x->assembler != nullptr || !x->problems.empty()) {
    return x->Fail(TKBX_ERROR, "option " + name + " given after the header");
  }
  if (name == "spell-column") {
    x->rules.spellColumn = value;
  } else if (name == "allow-unknown-columns") {
    if (value != "true" && value != "false") {
      return x->Fail(TKBX_ERROR, "option allow-unknown-columns must be true or false");
    }
    x->rules.allowUnknownColumns = value == "true";
  } else if (name == "allow-switch") {
    x->rules.allowSwitch = value;
  } else if (name == "rows-before") {
    if (!ParseCount(value, &x->rowsBefore)) {
      return x->Fail(TKBX_ERROR, "option rows-before must be a count of rows, not " + value);
    }
  } else if (name == "delimiter") {
    if (value.size() != 1) return x->Fail(TKBX_ERROR, "option delimiter must be one byte");
    x->rules.delimiter = value[0];
  } else if (name == "delimiter-switch") {
    x->rules.delimiterSwitch = value;
  } else if (name == "tariff") {
    auto tariff = std::make_unique<tkbtool::Tariff>();
    std::string error;
    if (!tkbtool::LoadTariff(value, x->modeNames, tariff.get(), &error)) {
      return x->Fail(TKBX_REFUSED, error);
    }
    x->tariff = std::move(tariff);
    x->mode.priced = true;
    x->NameColumns();
  } else {
    return x->Fail(TKBX_ERROR, "no option " + name);
  }
  return TKBX_OK;
}

int CheckHeader(tkbx_extract* x, std::vector<std::string> header) {
  if (x->assembler != nullptr || !x->problems.empty()) {
    return x->Fail(TKBX_ERROR, "the header was given already");
  }
  HeaderPlan plan = tkbtool::PlanHeader(header, x->mode, x->rules);
  if (!plan.problems.empty()) {
    x->problems = plan.problems;
    return x->Fail(TKBX_REFUSED, tkbtool::HeaderRefusal(plan, x->mode, x->rules));
  }
  std::string ignored = tkbtool::IgnoredColumnsNote(plan);
  if (!ignored.empty()) x->notes.push_back(ignored);
  if (!plan.hasSpellColumn) x->notes.push_back(tkbtool::NoSpellColumnNote(x->rules.spellColumn));
  x->assembler = std::make_unique<SpellAssembler>(&x->mode, std::move(plan), x->rowsBefore);
  return TKBX_OK;
}

int TakeRows(tkbx_extract* x, const char* text, const size_t* lengths, const size_t* cellsPerRow,
             size_t rowCount) {
  if (x->assembler == nullptr) return x->Fail(TKBX_ERROR, "rows given before a header that fits");
  if (x->finished) return x->Fail(TKBX_ERROR, "rows given after the end");
  x->ClearUnits();
  size_t offset = 0;
  size_t cell = 0;
  WorkUnit unit;
  for (size_t r = 0; r < rowCount; ++r) {
    std::vector<std::string> cells = Cells(text, lengths + cell, cellsPerRow[r], &offset);
    cell += cellsPerRow[r];
    if (x->assembler->AddRow(&cells, ++x->rowsGiven, &unit)) x->AddUnit(&unit);
  }
  x->MakeViews();
  return TKBX_OK;
}

}  // namespace

extern "C" {

int tkbx_extract_open(const char* schema, size_t schema_length, const char* mode,
                      size_t mode_length, tkbx_extract** extract) {
  if (extract == nullptr) return TKBX_ERROR;
  *extract = new (std::nothrow) tkbx_extract();
  tkbx_extract* x = *extract;
  if (x == nullptr) return TKBX_ERROR;
  try {
    if (schema == nullptr || mode == nullptr) return x->Fail(TKBX_ERROR, "no schema or mode");
    std::map<std::string, ModeSchema> modes;
    std::string error;
    if (!tkbtool::ParseSchema(std::string(schema, schema_length), &modes, &error)) {
      return x->Fail(TKBX_ERROR, error);
    }
    const ModeSchema* found = tkbtool::FindMode(modes, std::string(mode, mode_length), &error);
    if (found == nullptr) return x->Fail(TKBX_ERROR, error);
    x->mode = *found;
    for (const auto& [name, schema] : modes) x->modeNames.insert(name);
    x->NameColumns();
    x->opened = true;
    return TKBX_OK;
  } catch (...) {
    return x->Fail(TKBX_ERROR, "out of memory");
  }
}

void tkbx_extract_close(tkbx_extract* extract) { delete extract; }

const char* tkbx_extract_message(const tkbx_extract* extract, size_t* length) {
  if (extract == nullptr) {
    if (length != nullptr) *length = 0;
    return "";
  }
  return Text(extract->message, length);
}

int tkbx_extract_option(tkbx_extract* extract, const char* name, size_t name_length,
                        const char* value, size_t value_length) {
  return Guarded(extract, [&] {
    if (name == nullptr || value == nullptr) return extract->Fail(TKBX_ERROR, "no option");
    return SetOption(extract, std::string(name, name_length), std::string(value, value_length));
  });
}

int tkbx_extract_header(tkbx_extract* extract, const char* text, const size_t* lengths,
                        size_t count) {
  return Guarded(extract, [&] {
    if (count > 0 && (text == nullptr || lengths == nullptr)) {
      return extract->Fail(TKBX_ERROR, "no header cells");
    }
    size_t offset = 0;
    return CheckHeader(extract, Cells(text, lengths, count, &offset));
  });
}

size_t tkbx_extract_text_count(const tkbx_extract* extract, int list) {
  if (extract == nullptr) return 0;
  return list == TKBX_PROBLEMS ? extract->problems.size()
         : list == TKBX_NOTES  ? extract->notes.size()
                               : 0;
}

const char* tkbx_extract_text(const tkbx_extract* extract, int list, size_t index, size_t* length) {
  if (index >= tkbx_extract_text_count(extract, list)) {
    if (length != nullptr) *length = 0;
    return nullptr;
  }
  const std::vector<std::string>& texts =
      list == TKBX_PROBLEMS ? extract->problems : extract->notes;
  return Text(texts[index], length);
}

int tkbx_extract_has_spell_column(const tkbx_extract* extract) {
  return extract != nullptr && extract->assembler != nullptr &&
         extract->assembler->plan().hasSpellColumn;
}

int tkbx_extract_rows(tkbx_extract* extract, const char* text, const size_t* lengths,
                      const size_t* cells_per_row, size_t row_count) {
  return Guarded(extract, [&] {
    if (row_count > 0 && (text == nullptr || lengths == nullptr || cells_per_row == nullptr)) {
      return extract->Fail(TKBX_ERROR, "no rows");
    }
    return TakeRows(extract, text, lengths, cells_per_row, row_count);
  });
}

int tkbx_extract_finish(tkbx_extract* extract) {
  return Guarded(extract, [&] {
    if (extract->assembler == nullptr) {
      return extract->Fail(TKBX_ERROR, "the end given before a header that fits");
    }
    extract->ClearUnits();
    WorkUnit unit;
    if (!extract->finished && extract->assembler->Finish(&unit)) extract->AddUnit(&unit);
    extract->finished = true;
    extract->MakeViews();
    return TKBX_OK;
  });
}

const tkbx_unit* tkbx_extract_units(const tkbx_extract* extract, size_t* count) {
  if (extract == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (count != nullptr) *count = extract->unitViews.size();
  return extract->unitViews.data();
}

int tkbx_extract_render(tkbx_extract* extract, const char* response, size_t response_length,
                        const char* spell_id, size_t spell_id_length, const char* label,
                        size_t label_length) {
  return Guarded(extract, [&] {
    if (response == nullptr || spell_id == nullptr || label == nullptr) {
      return extract->Fail(TKBX_ERROR, "no response, spell id or label");
    }
    tkbtool::RenderCsvResponse(std::string(response, response_length), extract->mode,
                               std::string(spell_id, spell_id_length),
                               std::string(label, label_length), extract, extract->tariff.get());
    return TKBX_OK;
  });
}

int tkbx_extract_table(const tkbx_extract* extract, int table, int names, tkbx_table* out) {
  if (extract == nullptr || out == nullptr || table < TKBX_EPISODES || table > TKBX_ERRORS ||
      !extract->opened) {
    return TKBX_ERROR;
  }
  const Table& source = (names ? extract->names : extract->tables)[table - TKBX_EPISODES];
  out->rows = source.rows;
  out->columns = source.columns;
  out->text = source.text.c_str();
  out->lengths = source.lengths.data();
  return TKBX_OK;
}

void tkbx_extract_clear(tkbx_extract* extract) {
  if (extract == nullptr) return;
  for (Table& table : extract->tables) table.Clear();
}

}  // extern "C"
