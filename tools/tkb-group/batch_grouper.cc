#include "batch_grouper.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "csv.h"
#include "host_setup.h"
#include "json_members.h"
#include "release_compare.h"

namespace tkbtool {
namespace {

using rapidjson::Value;

constexpr size_t kKeptResponseBytes = 1 << 20;
constexpr char kNotARequest[] = "not a grouping request; answered {}";

// What an error row adds for the analyst: the plug-in says only that a date "is invalid", and
// the form it expects is the first thing to know. A column of its own, so that programs that
// match the library's message texts still find them unchanged.
std::string ErrorNote(const ModeSchema& mode, const std::string& field,
                      const std::string& message) {
  if (message != "is invalid") return "";
  const SchemaField* input = mode.FindInput(field);
  return input != nullptr && input->date ? "expected YYYYMMDD" : "";
}

void AppendErrorRows(const Value& object, const ModeSchema& mode, const std::string& spellId,
                     const std::string& episodeId, const char* level, CsvRowSink* sink) {
  const Value* errors = ArrayMember(object, "Errors");
  if (errors == nullptr) return;
  for (const Value& error : errors->GetArray()) {
    if (!error.IsObject()) continue;
    std::string field = MemberText(error, "Field");
    std::string message = MemberText(error, "Message");
    sink->Row(kErrors, {spellId, episodeId, level, field, message, MemberText(error, "Value"),
                        MemberText(error, "Index"), ErrorNote(mode, field, message)});
  }
}

// The kept cells of the `row`th episode row of the unit, blank past the rows it has.
void AppendKept(const std::vector<std::vector<std::string>>& kept, size_t row,
                const ModeSchema& mode, std::vector<std::string>* cells) {
  for (size_t i = 0; i < mode.keptColumns.size(); ++i) {
    bool there = row < kept.size() && i < kept[row].size();
    cells->push_back(there ? kept[row][i] : std::string());
  }
}

// The price cells follow the output items, ahead of the kept columns.
void AppendPrice(const UnitPrice* price, std::vector<std::string>* cells) {
  if (price == nullptr) return;
  for (std::string& cell : PriceCells(*price)) cells->push_back(std::move(cell));
}

// A spell's row takes the kept cells of its first episode row. `prices` null: no price columns.
void AppendCsvResponse(const Value& root, const ModeSchema& mode, const std::string& spellId,
                       const std::vector<std::vector<std::string>>& kept,
                       const ResponsePrices* prices, CsvRowSink* sink) {
  std::vector<std::string> row{spellId, MemberTrue(root, "Success") ? "true" : "false"};
  for (const SchemaField& field : mode.outputSpellFields) {
    row.push_back(MemberText(root, field.name.c_str()));
  }
  AppendPrice(prices != nullptr ? &prices->spell : nullptr, &row);
  AppendKept(kept, 0, mode, &row);
  sink->Row(kSpells, row);
  AppendErrorRows(root, mode, spellId, "", "spell", sink);
  const Value* episodes = ArrayMember(root, "Episodes");
  if (episodes == nullptr) return;
  size_t position = 0;
  for (const Value& episode : episodes->GetArray()) {
    if (!episode.IsObject()) continue;
    std::string episodeId = MemberText(episode, "Id");
    row = {spellId, episodeId, MemberTrue(episode, "Success") ? "true" : "false"};
    for (const SchemaField& field : mode.outputEpisodeFields) {
      row.push_back(MemberText(episode, field.name.c_str()));
    }
    bool priced = prices != nullptr && position < prices->episodes.size();
    AppendPrice(priced ? &prices->episodes[position] : nullptr, &row);
    AppendKept(kept, position++, mode, &row);
    sink->Row(kEpisodes, row);
    AppendErrorRows(episode, mode, spellId, episodeId, "episode", sink);
  }
}

// The plug-in answers "{}" to a text that is not a grouping request.
bool ParseResponse(const std::string& response, rapidjson::Document* root) {
  root->Parse(response.c_str(), response.size());
  return !root->HasParseError() && root->IsObject() && root->MemberCount() != 0;
}

// tkb-group's output files.
class OutputSink : public CsvRowSink {
 public:
  explicit OutputSink(BatchResult* result) : result_(result) {}
  void Row(Stream stream, const std::vector<std::string>& cells) override {
    AppendCsvRow(cells, &result_->output[stream]);
  }

 private:
  BatchResult* result_;
};

}  // namespace

BatchGrouper::RequestHeader BatchGrouper::ReadHeader(const rapidjson::Document& document) {
  if (document.HasParseError() || !document.IsObject()) return {};
  auto spell = document.FindMember("Spell");
  bool hasSpell = spell != document.MemberEnd() && spell->value.IsObject();
  return {MemberText(document, "Group"), hasSpell ? MemberText(spell->value, "Id") : ""};
}

const BatchGrouper::RequestHeader& BatchGrouper::HeaderOf(const WorkUnit& unit, Answer* answer) {
  if (!answer->header) {
    rapidjson::Document document;
    document.Parse(unit.text.c_str(), unit.text.size());
    answer->header = ReadHeader(document);
  }
  return *answer->header;
}

namespace {

std::string Location(const WorkBatch& batch, const WorkUnit& unit) {
  return batch.inputName + ":" + std::to_string(unit.line) + ": ";
}

// Counts and reports a record that got no grouping; in CSV mode it also gets a row of level
// "input" in the errors file (its line number under "Value"), so no record leaves the CSV
// results without a trace. A row that could not be read names no spell.
void RecordRejected(const WorkBatch& batch, const WorkUnit& unit, const std::string& spellId,
                    const std::string& message, bool csv, BatchResult* result) {
  ++result->summary.spellsBy[kRejected];
  result->messages += Location(batch, unit) + message + "\n";
  if (csv) {
    AppendCsvRow(InputErrorRow(spellId, message, std::to_string(unit.line)),
                 &result->output[kErrors]);
  }
}

}  // namespace

std::string ErrorObject(const std::string& message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("Error");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void BatchGrouper::Run(const WorkBatch& batch, BatchResult* result) {
  // Every request of the batch is grouped before any response is taken in: the plug-in's code
  // and tables then stay in the cache from one request to the next, instead of giving way to the
  // scanning and rendering of each response in between.
  GroupAll(batch);
  const uint64_t rejectedBefore = result->summary.rejected();
  for (size_t i = 0; i < batch.units.size(); ++i) {
    const WorkUnit& unit = batch.units[i];
    // Each unit is counted as exactly one spell, so the outcome counted is the unit's.
    uint64_t before[kOutcomeCount];
    std::copy(result->summary.spellsBy, result->summary.spellsBy + kOutcomeCount, before);
    spellPrice_.reset();
    if (unit.kind == WorkUnit::kRejected) {
      RecordRejected(batch, unit, "", unit.text, csvMode_ != nullptr, result);
      // Every input line has its answer line, so the output lines stay in step.
      if (csvMode_ == nullptr) result->output[kJsonl] += "{}\n";
    } else {
      TakeResponse(batch, unit, answers_[i], result);
    }
    if (recordGroupings_) {
      int outcome = 0;
      while (outcome < kRejected && result->summary.spellsBy[outcome] == before[outcome]) {
        ++outcome;
      }
      RecordGrouping(unit, static_cast<Outcome>(outcome), &answers_[i], result);
    }
    if (unit.kind == WorkUnit::kRejected) continue;
    // A rare large response or explanation does not keep its memory for the rest of the run.
    for (std::string* text : {&answers_[i].response, &answers_[i].explanation}) {
      if (text->capacity() > kKeptResponseBytes) std::string().swap(*text);
    }
  }
  // A record without an answer has no price either, and is counted among those not priced.
  for (uint64_t i = rejectedBefore; tariff_ != nullptr && i < result->summary.rejected(); ++i) {
    result->summary.prices.AddRejected();
  }
}

void BatchGrouper::GroupAll(const WorkBatch& batch) {
  if (answers_.size() < batch.units.size()) answers_.resize(batch.units.size());
  for (size_t i = 0; i < batch.units.size(); ++i) {
    const WorkUnit& unit = batch.units[i];
    Answer& answer = answers_[i];
    answer.otherMode.clear();
    answer.added.clear();
    answer.explanation.clear();
    answer.explanationProblem.clear();
    answer.header.reset();
    if (unit.kind == WorkUnit::kRejected) continue;
    // CSV rows of JSONL requests: the columns are those of one mode, so a request of another
    // would lose its items. A request built from a CSV extract is always of the mode.
    if (csvMode_ != nullptr && unit.kept.empty() && unit.spellId.empty()) {
      const RequestHeader& header = HeaderOf(unit, &answer);
      if (!header.group.empty() && header.group != csvMode_->name) {
        answer.otherMode = header.group;
        answer.spellId = header.spellId;
        continue;
      }
    }
    // Admitted care is priced from spell items that the plug-in answers only when asked.
    const std::string* request = &unit.text;
    if (tariff_ != nullptr) {
      request_ = unit.text;
      // A document of its own: one reused would keep the memory of every request it had held.
      rapidjson::Document parsed;
      AskForPricingItems(&request_, &answer.added, &parsed);
      // Parsed before the items were added, which changes nothing of the header.
      if (!answer.header) answer.header = ReadHeader(parsed);
      request = &request_;
    }
    answer.fits = Group(unit, *request, &answer);
  }
}

void BatchGrouper::TakeResponse(const WorkBatch& batch, const WorkUnit& unit, Answer& answer,
                                BatchResult* result) {
  result->output[kExplanations] += answer.explanation;
  // A response beyond the bound is reported with the spell's rejection.
  if (answer.fits && !answer.explanationProblem.empty()) {
    result->messages +=
        Location(batch, unit) + "no explanation: " + answer.explanationProblem + "\n";
  }
  if (!answer.otherMode.empty()) {
    RecordRejected(batch, unit, answer.spellId,
                   "a request of mode " + answer.otherMode + " in CSV output of mode " +
                       csvMode_->name + " (--mode); rejected",
                   true, result);
    return;
  }
  if (!answer.fits) {
    std::string message = ResponseTooLargeMessage(plugin_->maxResponseBytes());
    RecordRejected(batch, unit, unit.spellId, message, csvMode_ != nullptr, result);
    // The line in the responses says why the spell has no response.
    if (csvMode_ == nullptr) result->output[kJsonl] += ErrorObject(message) + "\n";
    return;
  }
  const std::string& response = answer.response;
  // The summary is counted from a scan of the text; only the CSV rows and the prices need the
  // document. Both accept the same texts.
  const bool csv = csvMode_ != nullptr;
  rapidjson::Document root;
  const bool parsed = (csv || tariff_ != nullptr) && ParseResponse(response, &root);
  ResponsePrices prices;
  if (parsed && tariff_ != nullptr) {
    const std::string mode = csv ? csvMode_->name : HeaderOf(unit, &answer).group;
    PriceResponse(*tariff_, mode, root, &prices);
    result->summary.prices.Add(mode, prices);
    if (recordGroupings_) spellPrice_ = prices.spell;
  }
  if (!csv) {
    // The library's answer stays as it wrote it unless prices are added to it.
    if (parsed && tariff_ != nullptr) {
      AddPriceMembers(prices, answer.added, &root, &root.GetAllocator());
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      root.Accept(writer);
      result->output[kJsonl].append(buffer.GetString(), buffer.GetSize());
    } else {
      result->output[kJsonl] += response;
    }
    result->output[kJsonl].push_back('\n');
  }
  if ((csv && !parsed) || !tally_.Count(response, &result->summary)) {
    RecordRejected(batch, unit, unit.spellId, kNotARequest, csv, result);
    return;
  }
  if (!csv) return;
  // A JSONL request carries its spell's id in the request; the response repeats it.
  std::string spellId = unit.spellId.empty() ? MemberText(root, "Id") : unit.spellId;
  OutputSink sink(result);
  AppendCsvResponse(root, *csvMode_, spellId, unit.kept, tariff_ != nullptr ? &prices : nullptr,
                    &sink);
}

void BatchGrouper::RecordGrouping(const WorkUnit& unit, Outcome outcome, Answer* answer,
                                  BatchResult* result) {
  SpellGrouping grouping;
  grouping.outcome = outcome;
  if (outcome != kRejected) ReadSpellGrouping(answer->response, &grouping);
  if (tariff_ != nullptr) PriceGrouping(spellPrice_ ? &*spellPrice_ : nullptr, &grouping);
  grouping.spellId = unit.spellId;
  if (csvMode_ != nullptr) grouping.mode = csvMode_->name;
  if (unit.kind == WorkUnit::kRequest && (grouping.spellId.empty() || csvMode_ == nullptr)) {
    const RequestHeader& header = HeaderOf(unit, answer);
    if (grouping.spellId.empty()) grouping.spellId = header.spellId;
    if (csvMode_ == nullptr) grouping.mode = header.group;
  }
  AppendEncodedGrouping(grouping, &result->groupings);
}

bool BatchGrouper::Explains(const WorkUnit& unit, Answer* answer, std::string* mode,
                            std::string* spellId) const {
  if (explain_ == nullptr) return false;
  // A CSV spell has its id beside the request, which is read only for the spells explained.
  if (!unit.spellId.empty() && !explain_->Wants(unit.spellId)) return false;
  const RequestHeader& header = HeaderOf(unit, answer);
  *mode = header.group;
  *spellId = header.spellId;
  if (!unit.spellId.empty()) *spellId = unit.spellId;
  return explain_->Wants(*spellId);
}

bool BatchGrouper::Group(const WorkUnit& unit, const std::string& request, Answer* answer) {
  std::string mode;
  std::string spellId;
  if (!Explains(unit, answer, &mode, &spellId)) {
    return plugin_->Process(request.c_str(), &answer->response);
  }
  return GroupExplained(plugin_, request, spellId, mode, &answer->response, &answer->explanation,
                        &answer->explanationProblem);
}

bool RenderCsvResponse(const std::string& response, const ModeSchema& mode,
                       const std::string& spellId, const std::string& label, CsvRowSink* sink,
                       const Tariff* tariff) {
  rapidjson::Document root;
  if (!ParseResponse(response, &root)) {
    sink->Row(kErrors, InputErrorRow(spellId, kNotARequest, label));
    return false;
  }
  ResponsePrices prices;
  if (tariff != nullptr) PriceResponse(*tariff, mode.name, root, &prices);
  AppendCsvResponse(root, mode, spellId, {}, tariff != nullptr ? &prices : nullptr, sink);
  return true;
}

std::vector<std::string> InputErrorRow(const std::string& spellId, const std::string& message,
                                       const std::string& label) {
  return {spellId, "", "input", "", message, label, "", ""};
}

std::vector<std::string> CsvColumns(Stream stream, const ModeSchema& mode) {
  if (stream == kErrors) {
    return {"SpellId", "EpisodeId", "Level", "Field", "Message", "Value", "Index", "Note"};
  }
  std::vector<std::string> columns{"SpellId"};
  if (stream == kEpisodes) columns.push_back("Id");
  columns.push_back("Success");
  const std::vector<SchemaField>& outputs =
      stream == kEpisodes ? mode.outputEpisodeFields : mode.outputSpellFields;
  for (const SchemaField& field : outputs) columns.push_back(field.name);
  if (mode.priced) {
    for (const std::string& column : PriceColumns()) columns.push_back(column);
  }
  for (const std::string& column : mode.keptColumns) columns.push_back(column);
  return columns;
}

std::string BatchGrouper::EpisodesHeader(const ModeSchema& mode) {
  std::string out;
  AppendCsvRow(CsvColumns(kEpisodes, mode), &out);
  return out;
}

std::string BatchGrouper::SpellsHeader(const ModeSchema& mode) {
  std::string out;
  AppendCsvRow(CsvColumns(kSpells, mode), &out);
  return out;
}

std::string BatchGrouper::ErrorsHeader() {
  std::string out;
  AppendCsvRow(CsvColumns(kErrors, ModeSchema()), &out);
  return out;
}

}  // namespace tkbtool
