#include "spell_source.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace tkbtool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteString(JsonWriter* writer, const std::string& text) {
  writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// "Diagnosis_12" -> ("Diagnosis", 12); false when the name has no "_<digits>" suffix.
bool SplitNumbered(const std::string& name, std::string* base, int* number) {
  size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size() ||
      name.size() - underscore > 7) {
    return false;
  }
  int value = 0;
  for (size_t i = underscore + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  *base = name.substr(0, underscore);
  *number = value;
  return true;
}

void AppendSplit(const std::string& cell, std::vector<std::string>* codes) {
  if (cell.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t end = cell.find(';', start);
    codes->push_back(cell.substr(start, end - start));
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

}  // namespace

SpellSource::SpellSource(InputStream* in, std::string inputName, Format format,
                         const ModeSchema* mode, std::string spellColumn)
    : in_(in),
      inputName_(std::move(inputName)),
      format_(format),
      mode_(mode),
      spellColumn_(std::move(spellColumn)) {}

bool SpellSource::Start(std::string* error) {
  if (format_ != Format::kCsv) return true;
  in_->SkipByteOrderMark();
  std::vector<std::string> header;
  uint64_t line;
  if (!in_->ReadRecord(&header, &line)) {
    *error = inputName_ + ": the CSV input has no header row";
    return false;
  }
  if (in_->unclosedQuoteLine() != 0) {
    *error = inputName_ + ": the header's quote opened on line " +
             std::to_string(in_->unclosedQuoteLine()) +
             " is never closed, so the rest of the input was not read";
    return false;
  }
  PlanColumns(header);
  return true;
}

void SpellSource::PlanColumns(const std::vector<std::string>& header) {
  columns_.resize(header.size());
  auto listIndex = [this](const std::string& name) {
    for (size_t i = 0; i < lists_.size(); ++i) {
      if (lists_[i].name == name) return i;
    }
    lists_.push_back(ListItem{name, {}, {}});
    return lists_.size() - 1;
  };
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string& name = header[i];
    Column& column = columns_[i];
    column.item = name;
    std::string base;
    int number;
    const SchemaField* field = mode_->FindInput(name);
    if (name == spellColumn_) {
      column.kind = Column::kSpellId;
      hasSpellColumn_ = true;
    } else if (field != nullptr && field->isList) {
      column.kind = Column::kJoinedList;
      lists_[listIndex(name)].joinedColumns.push_back(i);
    } else if (SplitNumbered(name, &base, &number) && mode_->FindInput(base) != nullptr &&
               mode_->FindInput(base)->isList) {
      column.kind = Column::kListElement;
      column.item = base;
      column.number = number;
      lists_[listIndex(base)].numbered.emplace_back(number, i);
    } else {
      column.kind = Column::kScalar;
      if (name == "Id") idColumn_ = i;
    }
  }
  for (ListItem& list : lists_) std::stable_sort(list.numbered.begin(), list.numbered.end());
}

bool SpellSource::NextBatch(size_t maxUnits, WorkBatch* batch) {
  batch->inputName = inputName_;
  batch->units.clear();
  WorkUnit unit;
  while (batch->units.size() < maxUnits) {
    bool got = format_ == Format::kJsonl ? NextJsonlUnit(&unit) : NextCsvUnit(&unit);
    if (!got) break;
    batch->units.push_back(std::move(unit));
    unit = WorkUnit();
  }
  return !batch->units.empty();
}

bool SpellSource::NextJsonlUnit(WorkUnit* unit) {
  if (!in_->ReadLine(&line_)) return false;
  unit->line = in_->lineNumber();
  // The plug-in takes the request as a C string: it would group the text before a NUL as if it
  // were the whole line.
  if (line_.find('\0') != std::string::npos) {
    unit->kind = WorkUnit::kRejected;
    unit->text = "the line holds a NUL byte; answered {}";
    return true;
  }
  unit->kind = WorkUnit::kRequest;
  unit->text.swap(line_);
  return true;
}

// The pending row as a rejected unit when it cannot be grouped: a quote never closed (the row
// then holds the rest of the input), or a cell count that differs from the header's.
bool SpellSource::RejectPendingRow(WorkUnit* unit) {
  uint64_t quoteLine = in_->unclosedQuoteLine();
  if (quoteLine != 0) {
    unit->text = "the quote opened on line " + std::to_string(quoteLine) +
                 " is never closed, so the rest of the input was not read; rejected";
  } else if (row_.size() != columns_.size()) {
    unit->text = "row has " + std::to_string(row_.size()) + " cells, the header has " +
                 std::to_string(columns_.size()) + "; rejected";
  } else {
    return false;
  }
  havePendingRow_ = false;
  unit->kind = WorkUnit::kRejected;
  unit->spellId.clear();
  unit->line = rowLine_;
  return true;
}

// Assembles the next spell from adjacent rows; a row that cannot be grouped is returned as a
// rejected unit at once (the spell around it goes on).
bool SpellSource::NextCsvUnit(WorkUnit* unit) {
  for (;;) {
    if (!havePendingRow_ && !exhausted_) {
      havePendingRow_ = in_->ReadRecord(&row_, &rowLine_);
      exhausted_ = !havePendingRow_;
    }
    if (havePendingRow_ && RejectPendingRow(unit)) return true;
    std::string pendingId;
    if (havePendingRow_) {
      for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].kind == Column::kSpellId) pendingId = row_[i];
      }
    }
    bool continuesSpell =
        havePendingRow_ && !spellRows_.empty() && hasSpellColumn_ && pendingId == spellId_;
    if (havePendingRow_ && (spellRows_.empty() || continuesSpell)) {
      if (spellRows_.empty()) {
        spellLine_ = rowLine_;
        spellId_ = hasSpellColumn_                                       ? pendingId
                   : idColumn_ < row_.size() && !row_[idColumn_].empty() ? row_[idColumn_]
                                                                         : std::to_string(rowLine_);
      }
      spellRows_.push_back(std::move(row_));
      havePendingRow_ = false;
      continue;
    }
    if (spellRows_.empty()) return false;  // exhausted
    unit->spellId = spellId_;
    BuildRequest(spellId_, unit);
    spellRows_.clear();
    return true;
  }
}

void SpellSource::BuildRequest(const std::string& spellId, WorkUnit* unit) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("Group");
  WriteString(&writer, mode_->name);
  writer.Key("Spell");
  writer.StartObject();
  writer.Key("Id");
  WriteString(&writer, spellId);
  writer.Key("Episodes");
  writer.StartArray();
  std::vector<std::string> codes;
  for (const std::vector<std::string>& row : spellRows_) {
    writer.StartObject();
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].kind != Column::kScalar || row[i].empty()) continue;
      WriteString(&writer, columns_[i].item);
      WriteString(&writer, row[i]);
    }
    for (const ListItem& list : lists_) {
      codes.clear();
      for (const auto& [number, column] : list.numbered) codes.push_back(row[column]);
      // Blank cells after the last non-blank one are not part of the list.
      while (!codes.empty() && codes.back().empty()) codes.pop_back();
      for (size_t column : list.joinedColumns) AppendSplit(row[column], &codes);
      if (codes.empty()) continue;
      WriteString(&writer, list.name);
      writer.StartArray();
      for (const std::string& code : codes) WriteString(&writer, code);
      writer.EndArray();
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  writer.EndObject();
  unit->kind = WorkUnit::kRequest;
  unit->line = spellLine_;
  unit->text.assign(buffer.GetString(), buffer.GetSize());
}

}  // namespace tkbtool
