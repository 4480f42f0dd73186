// Fuzz target: any bytes as an extract, read by the hosts' own reading code (InputStream and
// SpellSource, with the header check) as tkb-group and tkb-serve read their inputs. The first
// byte chooses how: bit 0 JSONL (else CSV), bit 1 unknown columns let through, bit 2 a spell
// column named "Stay" (else the default), bit 3 a JSONL first line that must be JSON and CSV rows
// numbered on from earlier inputs; the high four bits the mode, in name order, from the
// plug-in's own schema. Every record must be accounted for: each CSV data row in exactly one
// request or rejected unit, each JSONL line in exactly one unit; and a request built from CSV
// must carry only items of its mode, each once, with the spell id it travels under.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"
#include "spell_source.h"
#include "tkbgroup/plugin.h"

namespace {

using tkbtool::Format;
using tkbtool::ModeSchema;
using tkbtool::WorkBatch;
using tkbtool::WorkUnit;

constexpr size_t kBatchUnits = 5;  // small, so that spells straddle batches
constexpr uint64_t kRowsBefore = 1000;

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "extract reading fault: %s\n", what.c_str());
  std::abort();
}

const std::vector<ModeSchema>& Modes() {
  static const std::vector<ModeSchema> modes = [] {
    uint32_t size = CS_GetSchema(nullptr, 0);
    std::string document(size + 1, '\0');
    if (CS_GetSchema(&document[0], size + 1) != size + 1) Fault("the schema does not come whole");
    document.resize(size);
    std::map<std::string, ModeSchema> parsed;
    std::string error;
    if (!tkbtool::ParseSchema(document, &parsed, &error)) Fault(error);
    if (parsed.empty()) Fault("the schema offers no mode");
    std::vector<ModeSchema> list;
    for (auto& entry : parsed) list.push_back(entry.second);
    return list;
  }();
  return modes;
}

// The CSV records of `text`, counted here without the hosts' reader: a quote opens a quoted
// field only as a field's first character, and holds commas, line ends and doubled quotes; a
// line end outside quotes ends the record; lines holding nothing (a CR alone before the LF or at
// the end included) are no records; a quote never closed takes the rest of the text.
size_t CountCsvRecords(std::string_view text) {
  size_t records = 0;
  size_t i = 0;
  for (;;) {
    while (i < text.size()) {
      if (text[i] == '\n') {
        ++i;
      } else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
        i += i + 1 == text.size() ? 1 : 2;
      } else {
        break;
      }
    }
    if (i == text.size()) return records;
    ++records;
    bool quoted = false;
    bool fieldStart = true;
    while (i < text.size()) {
      char c = text[i++];
      if (quoted) {
        if (c == '"' && i < text.size() && text[i] == '"') {
          ++i;
        } else if (c == '"') {
          quoted = false;
        }
        continue;
      }
      if (c == '\n') break;
      quoted = c == '"' && fieldStart;
      fieldStart = c == ',';
    }
  }
}

// The lines of `text` without their line ends (LF, or CR LF); a last line needs no line end.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<WorkUnit> ReadAll(tkbtool::SpellSource* source) {
  std::vector<WorkUnit> units;
  WorkBatch batch;
  while (source->NextBatch(kBatchUnits, &batch)) {
    if (batch.units.empty() || batch.units.size() > kBatchUnits) Fault("a batch of a wrong size");
    for (WorkUnit& unit : batch.units) {
      if (unit.kind == WorkUnit::kRejected && unit.text.empty()) Fault("a rejection says nothing");
      units.push_back(std::move(unit));
    }
  }
  if (source->NextBatch(kBatchUnits, &batch)) Fault("a batch after the end");
  return units;
}

void CheckJsonl(std::string_view input, const std::vector<WorkUnit>& units) {
  std::vector<std::string_view> lines = Lines(input);
  if (units.size() != lines.size()) {
    Fault(std::to_string(lines.size()) + " lines gave " + std::to_string(units.size()) + " units");
  }
  for (size_t i = 0; i < units.size(); ++i) {
    const WorkUnit& unit = units[i];
    if (unit.line != i + 1) Fault("unit " + std::to_string(i) + " names another line");
    bool hasNul = lines[i].find('\0') != std::string_view::npos;
    if ((unit.kind == WorkUnit::kRejected) != hasNul) Fault("a line rejected or not for its NUL");
    if (unit.kind == WorkUnit::kRequest && unit.text != lines[i]) Fault("a line changed");
  }
}

// The episodes of a request built from CSV, after checking its shape and items.
size_t CheckCsvRequest(const WorkUnit& unit, const ModeSchema& mode) {
  rapidjson::Document request;
  request.Parse(unit.text.data(), unit.text.size());
  if (request.HasParseError() || !request.IsObject()) Fault("a request that is no JSON object");
  auto group = request.FindMember("Group");
  auto spell = request.FindMember("Spell");
  if (group == request.MemberEnd() || !group->value.IsString() ||
      group->value.GetString() != mode.name || spell == request.MemberEnd() ||
      !spell->value.IsObject()) {
    Fault("a request without its mode or spell");
  }
  auto id = spell->value.FindMember("Id");
  auto episodes = spell->value.FindMember("Episodes");
  if (id == spell->value.MemberEnd() || !id->value.IsString() ||
      std::string(id->value.GetString(), id->value.GetStringLength()) != unit.spellId) {
    Fault("a request under another spell id than its unit");
  }
  if (episodes == spell->value.MemberEnd() || !episodes->value.IsArray() ||
      episodes->value.Empty()) {
    Fault("a request without episodes");
  }
  for (const auto& episode : episodes->value.GetArray()) {
    if (!episode.IsObject()) Fault("an episode that is no object");
    std::set<std::string> names;
    for (const auto& member : episode.GetObject()) {
      std::string name(member.name.GetString(), member.name.GetStringLength());
      if (!names.insert(name).second) Fault("an item twice in an episode: " + name);
      const tkbtool::SchemaField* field = mode.FindInput(name);
      if (name != "Id" && field == nullptr) Fault("an item of no column of the mode: " + name);
      bool isList = field != nullptr && field->isList;
      if (isList != member.value.IsArray() || (!isList && !member.value.IsString())) {
        Fault("an item of the wrong type: " + name);
      }
      if (isList) {
        for (const auto& code : member.value.GetArray()) {
          if (!code.IsString()) Fault("a list element that is no text: " + name);
        }
      }
    }
  }
  return episodes->value.Size();
}

void CheckCsv(std::string_view input, const tkbtool::SpellSource& source,
              const std::vector<WorkUnit>& units, const ModeSchema& mode, uint64_t rowsBefore) {
  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  size_t rows = CountCsvRecords(input) - 1;  // Start found the header
  size_t accounted = 0;
  std::set<std::string> rowSpells;
  for (const WorkUnit& unit : units) {
    if (unit.kind == WorkUnit::kRejected) {
      ++accounted;
      continue;
    }
    size_t episodes = CheckCsvRequest(unit, mode);
    accounted += episodes;
    if (source.hasSpellColumn()) continue;
    // Each row a spell, named by its data row: never two spells of one name.
    uint64_t number = std::strtoull(unit.spellId.c_str(), nullptr, 10);
    if (episodes != 1 || number <= rowsBefore || number > rowsBefore + rows ||
        std::to_string(number) != unit.spellId || !rowSpells.insert(unit.spellId).second) {
      Fault("a row spell named " + unit.spellId);
    }
  }
  if (accounted != rows || source.dataRows() != rows) {
    Fault(std::to_string(rows) + " data rows, " + std::to_string(accounted) + " accounted for, " +
          std::to_string(source.dataRows()) + " counted by the source");
  }
}

}  // namespace

// The plug-in offers its modes once prepared; the schema is read from it as the hosts read it.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (!CS_Prepare(TKB_SAMPLE_DATA_DIR)) Fault("cannot prepare over " TKB_SAMPLE_DATA_DIR);
  Modes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t how = data[0];
  const ModeSchema& mode = Modes()[(how >> 4) % Modes().size()];
  const Format format = (how & 1) != 0 ? Format::kJsonl : Format::kCsv;
  tkbtool::SourceOptions options;
  options.header.allowUnknownColumns = (how & 2) != 0;
  if ((how & 4) != 0) options.header.spellColumn = "Stay";
  options.header.allowSwitch = "--allow-unknown-columns";
  options.refuseNonJsonFirstLine = (how & 8) != 0;
  options.rowsBefore = (how & 8) != 0 ? kRowsBefore : 0;

  // A copy that the stream reads; an empty input is a file of no bytes.
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  FILE* file = input.empty() ? std::tmpfile() : fmemopen(&input[0], input.size(), "rb");
  if (file == nullptr) Fault("cannot open the input");
  {
    tkbtool::InputStream stream(file);
    tkbtool::SpellSource source(&stream, "fuzz", format, &mode, options);
    std::string error;
    if (source.Start(&error)) {
      std::vector<WorkUnit> units = ReadAll(&source);
      if (format == Format::kJsonl) {
        CheckJsonl(input, units);
      } else {
        CheckCsv(input, source, units, mode, options.rowsBefore);
      }
    } else if (error.empty()) {
      Fault("an input refused without a reason");
    }
  }
  std::fclose(file);
  return 0;
}
