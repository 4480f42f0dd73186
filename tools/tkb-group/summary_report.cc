#include "summary_report.h"

#include "csv.h"
#include "price_report.h"

namespace tkbtool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(JsonWriter* writer, const std::string& text) {
  writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// {"Total": n, "Grouped": n, ...}: the outcomes of one level, the first `outcomes` of them.
void WriteOutcomes(JsonWriter* writer, const char* name, uint64_t total,
                   const uint64_t (&by)[kOutcomeCount], int outcomes) {
  writer->Key(name);
  writer->StartObject();
  writer->Key("Total");
  writer->Uint64(total);
  for (int outcome = 0; outcome < outcomes; ++outcome) {
    writer->Key(NameOf(outcome).key);
    writer->Uint64(by[outcome]);
  }
  writer->EndObject();
}

void WriteTkbs(JsonWriter* writer, const char* name, const Counts& tkbs,
               const TkbDescriptions& descriptions) {
  writer->Key(name);
  writer->StartArray();
  for (const auto& [tkb, count] : ByCount(tkbs)) {
    writer->StartObject();
    writer->Key("TKB");
    WriteText(writer, tkb);
    writer->Key("Description");
    WriteText(writer, DescriptionOf(descriptions, tkb));
    writer->Key("Count");
    writer->Uint64(count);
    writer->EndObject();
  }
  writer->EndArray();
}

void WriteErrors(JsonWriter* writer, const ErrorCounts& errors) {
  writer->Key("Errors");
  writer->StartArray();
  for (const auto& [key, count] : ByCount(errors)) {
    writer->StartObject();
    writer->Key("Field");
    WriteText(writer, key.first);
    writer->Key("Message");
    WriteText(writer, key.second);
    writer->Key("Count");
    writer->Uint64(count);
    writer->EndObject();
  }
  writer->EndArray();
  writer->Key("ErrorsByField");
  writer->StartArray();
  for (const auto& [field, count] : ByCount(ErrorsByField(errors))) {
    writer->StartObject();
    writer->Key("Field");
    WriteText(writer, field);
    writer->Key("Count");
    writer->Uint64(count);
    writer->EndObject();
  }
  writer->EndArray();
}

void AppendOutcomeRows(const char* section, const std::string& sum, uint64_t total,
                       const uint64_t (&by)[kOutcomeCount], int outcomes, std::string* out) {
  AppendCsvRow({section, "Total", "", std::to_string(total), sum}, out);
  for (int outcome = 0; outcome < outcomes; ++outcome) {
    AppendCsvRow(
        {section, NameOf(outcome).key, "", std::to_string(by[outcome]), NameOf(outcome).label},
        out);
  }
}

void AppendTkbRows(const char* section, const Counts& tkbs, const TkbDescriptions& descriptions,
                   std::string* out) {
  for (const auto& [tkb, count] : ByCount(tkbs)) {
    AppendCsvRow({section, tkb, "", std::to_string(count), DescriptionOf(descriptions, tkb)}, out);
  }
}

}  // namespace

const std::string& DescriptionOf(const TkbDescriptions& descriptions, const std::string& tkb) {
  static const std::string kNone;
  auto it = descriptions.find(tkb);
  return it == descriptions.end() ? kNone : it->second;
}

std::string SummaryJson(const RunReport& report) {
  const Summary& summary = report.summary;
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  // First, as at the head of every file that can carry it.
  writer.Key("Provenance");
  writer.StartObject();
  report.provenance.WriteJsonMembers(&writer);
  writer.EndObject();
  WriteOutcomes(&writer, "Spells", summary.spells(), summary.spellsBy, kOutcomeCount);
  WriteOutcomes(&writer, "Episodes", summary.episodes(), summary.episodesBy, kRejected);
  if (summary.trialOf != 0) {
    writer.Key("TrialOfSpells");  // a trial run: the input held more than these
    writer.Uint64(summary.trialOf);
  }
  writer.Key("SpellSum");
  WriteText(&writer, summary.SpellSum());
  writer.Key("EpisodeSum");
  WriteText(&writer, summary.EpisodeSum());
  writer.Key("Outcomes");
  writer.StartArray();
  for (int outcome = 0; outcome < kOutcomeCount; ++outcome) {
    writer.StartObject();
    writer.Key("Key");
    writer.String(NameOf(outcome).key);
    writer.Key("Label");
    writer.String(NameOf(outcome).label);
    writer.EndObject();
  }
  writer.EndArray();
  WriteTkbs(&writer, "SpellTKBs", summary.spellTkbs, report.descriptions);
  WriteTkbs(&writer, "EpisodeTKBs", summary.episodeTkbs, report.descriptions);
  WriteErrors(&writer, summary.errors);
  if (summary.priced) WritePricesJson(summary.prices, &writer);
  writer.Key("ElapsedSeconds");
  writer.Double(report.seconds);
  writer.Key("SpellsPerSecond");
  writer.Double(report.seconds > 0 ? summary.spells() / report.seconds : 0.0);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

std::string SummaryCsv(const RunReport& report) {
  const Summary& summary = report.summary;
  std::string out;
  AppendCsvRow({"Section", "Name", "Value", "Count", "Description"}, &out);
  report.provenance.AppendCsvRows(&out);
  if (summary.trialOf != 0) {
    AppendCsvRow({"trial of spells", "--limit", "", std::to_string(summary.trialOf),
                  "a trial run: the input holds more spells, which were not grouped"},
                 &out);
  }
  AppendOutcomeRows("spells", summary.SpellSum(), summary.spells(), summary.spellsBy, kOutcomeCount,
                    &out);
  AppendOutcomeRows("episodes", summary.EpisodeSum(), summary.episodes(), summary.episodesBy,
                    kRejected, &out);
  AppendTkbRows("spell TKB", summary.spellTkbs, report.descriptions, &out);
  AppendTkbRows("episode TKB", summary.episodeTkbs, report.descriptions, &out);
  for (const auto& [key, count] : ByCount(summary.errors)) {
    AppendCsvRow({"error", key.first, key.second, std::to_string(count), ""}, &out);
  }
  for (const auto& [field, count] : ByCount(ErrorsByField(summary.errors))) {
    AppendCsvRow({"errors of field", field, "", std::to_string(count), ""}, &out);
  }
  if (summary.priced) AppendPriceCsvRows(summary.prices, &out);
  return out;
}

}  // namespace tkbtool
