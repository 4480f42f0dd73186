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

// A JSONL request is an object: a line that opens with anything else (after blanks and a
// byte-order mark) is no request at all.
bool LooksLikeJsonObject(const std::string& line) {
  size_t start = line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  start = line.find_first_not_of(" \t\r", start);
  return start == std::string::npos || line[start] == '{';
}

}  // namespace

SpellAssembler::SpellAssembler(const ModeSchema* mode, HeaderPlan plan, uint64_t rowsBefore)
    : mode_(mode), plan_(std::move(plan)), rowsBefore_(rowsBefore) {
  PlanLists();
}

void SpellAssembler::PlanLists() {
  auto listIndex = [this](const std::string& name) {
    for (size_t i = 0; i < lists_.size(); ++i) {
      if (lists_[i].name == name) return i;
    }
    lists_.push_back(ListItem{name, {}, {}});
    return lists_.size() - 1;
  };
  for (size_t i = 0; i < plan_.columns.size(); ++i) {
    const HeaderColumn& column = plan_.columns[i];
    if (column.kind == HeaderColumn::kJoinedList) {
      lists_[listIndex(column.item)].joinedColumns.push_back(i);
    } else if (column.kind == HeaderColumn::kListElement) {
      lists_[listIndex(column.item)].numbered.emplace_back(column.number, i);
    }
  }
  for (ListItem& list : lists_) std::stable_sort(list.numbered.begin(), list.numbered.end());
}

void SpellAssembler::RejectRow(uint64_t line, std::string reason, WorkUnit* unit) {
  ++dataRows_;
  unit->kind = WorkUnit::kRejected;
  unit->spellId.clear();
  unit->kept.clear();
  unit->line = line;
  unit->text = std::move(reason);
}

bool SpellAssembler::AddRow(std::vector<std::string>* cells, uint64_t line, WorkUnit* unit) {
  if (cells->size() != plan_.columns.size()) {
    RejectRow(line,
              "row has " + std::to_string(cells->size()) + " cells, the header has " +
                  std::to_string(plan_.columns.size()) + "; rejected",
              unit);
    return true;
  }
  ++dataRows_;
  std::string rowId;
  for (size_t i = 0; i < plan_.columns.size(); ++i) {
    if (plan_.columns[i].kind == HeaderColumn::kSpellId) rowId = (*cells)[i];
  }
  bool completes = spellRowCount_ != 0 && !(plan_.hasSpellColumn && rowId == spellId_);
  if (completes) CompleteSpell(unit);
  if (spellRowCount_ == 0) {
    spellLine_ = line;
    spellId_ = plan_.hasSpellColumn ? rowId : std::to_string(rowsBefore_ + dataRows_);
  }
  // The caller reads its next row into the memory of one whose spell is done.
  if (spellRowCount_ == spellRows_.size()) spellRows_.emplace_back();
  spellRows_[spellRowCount_++].swap(*cells);
  return completes;
}

bool SpellAssembler::Finish(WorkUnit* unit) {
  if (spellRowCount_ == 0) return false;
  CompleteSpell(unit);
  return true;
}

void SpellAssembler::CompleteSpell(WorkUnit* unit) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("Group");
  WriteString(&writer, mode_->name);
  writer.Key("Spell");
  writer.StartObject();
  writer.Key("Id");
  WriteString(&writer, spellId_);
  writer.Key("Episodes");
  writer.StartArray();
  std::vector<std::string> codes;
  for (size_t r = 0; r < spellRowCount_; ++r) {
    const std::vector<std::string>& row = spellRows_[r];
    writer.StartObject();
    for (size_t i = 0; i < plan_.columns.size(); ++i) {
      if (plan_.columns[i].kind != HeaderColumn::kScalar || row[i].empty()) continue;
      WriteString(&writer, plan_.columns[i].item);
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
  unit->kept.clear();
  if (!plan_.kept.empty()) {
    for (size_t r = 0; r < spellRowCount_; ++r) {
      std::vector<std::string>& cells = unit->kept.emplace_back();
      for (size_t column : plan_.kept) cells.push_back(spellRows_[r][column]);
    }
  }
  unit->kind = WorkUnit::kRequest;
  unit->line = spellLine_;
  unit->spellId = spellId_;
  unit->text.assign(buffer.GetString(), buffer.GetSize());
  lastSpellRows_ = spellRowCount_;
  spellRowCount_ = 0;
}

SpellSource::SpellSource(InputStream* in, std::string inputName, Format format,
                         const ModeSchema* mode, SourceOptions options)
    : in_(in),
      inputName_(std::move(inputName)),
      format_(format),
      mode_(mode),
      options_(std::move(options)) {}

bool SpellSource::Start(std::string* error) {
  if (format_ != Format::kCsv) return StartJsonl(error);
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
  HeaderPlan plan = PlanHeader(header, *mode_, options_.header);
  if (!plan.problems.empty()) {
    *error = inputName_ + ": " + HeaderRefusal(plan, *mode_, options_.header);
    return false;
  }
  assembler_ = std::make_unique<SpellAssembler>(mode_, std::move(plan), options_.rowsBefore);
  return true;
}

// A blank first line says nothing of the format; it is answered like any other.
bool SpellSource::StartJsonl(std::string* error) {
  if (!options_.refuseNonJsonFirstLine || !in_->ReadLine(&line_)) return true;
  haveFirstLine_ = true;
  firstLineNumber_ = in_->lineNumber();
  if (LooksLikeJsonObject(line_)) return true;
  *error = inputName_ + ": line " + std::to_string(firstLineNumber_) +
           " is not a JSON request; a CSV extract needs --format csv";
  return false;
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
  if (haveFirstLine_) {
    haveFirstLine_ = false;
    unit->line = firstLineNumber_;
  } else if (in_->ReadLine(&line_)) {
    unit->line = in_->lineNumber();
  } else {
    return false;
  }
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

// A row whose quote is never closed holds the rest of the input: it is rejected here, as the
// assembler sees only rows that were read.
bool SpellSource::NextCsvUnit(WorkUnit* unit) {
  uint64_t line;
  while (!exhausted_ && in_->ReadRecord(&row_, &line)) {
    uint64_t quoteLine = in_->unclosedQuoteLine();
    if (quoteLine != 0) {
      assembler_->RejectRow(line,
                            "the quote opened on line " + std::to_string(quoteLine) +
                                " is never closed, so the rest of the input was not read; "
                                "rejected",
                            unit);
      return true;
    }
    if (assembler_->AddRow(&row_, line, unit)) return true;
  }
  exhausted_ = true;
  return assembler_->Finish(unit);
}

}  // namespace tkbtool
