#include "summary.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>

namespace tkbtool {
namespace {

constexpr size_t kTopCount = 10;

std::string Rate(uint64_t count, double seconds) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.0f", seconds > 0 ? count / seconds : 0.0);
  return text;
}

void WriteTop(rapidjson::Writer<rapidjson::StringBuffer>* writer, const char* name,
              const std::map<std::string, uint64_t>& counts) {
  writer->Key(name);
  writer->StartArray();
  for (const auto& [key, count] : Summary::Top(counts, kTopCount)) {
    writer->StartObject();
    writer->Key("Value");
    writer->String(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
    writer->Key("Count");
    writer->Uint64(count);
    writer->EndObject();
  }
  writer->EndArray();
}

}  // namespace

void Summary::Merge(const Summary& other) {
  spells += other.spells;
  episodes += other.episodes;
  grouped += other.grouped;
  ungroupable += other.ungroupable;
  rejected += other.rejected;
  for (const auto& [key, count] : other.tkbs) tkbs[key] += count;
  for (const auto& [key, count] : other.errors) errors[key] += count;
}

std::vector<std::pair<std::string, uint64_t>> Summary::Top(
    const std::map<std::string, uint64_t>& counts, size_t limit) {
  std::vector<std::pair<std::string, uint64_t>> top(counts.begin(), counts.end());
  std::stable_sort(top.begin(), top.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (top.size() > limit) top.resize(limit);
  return top;
}

std::string Summary::Text(double seconds) const {
  std::string text = std::to_string(spells) + " spells, " + std::to_string(episodes) +
                     " episodes, " + std::to_string(grouped) + " grouped, " +
                     std::to_string(ungroupable) + " ungroupable (UZ01Z), " +
                     std::to_string(rejected) + " rejected input records\n";
  text += "most frequent TKBs:";
  for (const auto& [key, count] : Top(tkbs, kTopCount)) {
    text += " " + key + " " + std::to_string(count) + ";";
  }
  text += "\nmost frequent errors:";
  for (const auto& [key, count] : Top(errors, kTopCount)) {
    text += " \"" + key + "\" " + std::to_string(count) + ";";
  }
  char elapsed[64];
  std::snprintf(elapsed, sizeof(elapsed), "%.2f", seconds);
  text += "\nelapsed " + std::string(elapsed) + " s, " + Rate(spells, seconds) + " spells/s\n";
  return text;
}

std::string Summary::Json(double seconds) const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("Spells");
  writer.Uint64(spells);
  writer.Key("Episodes");
  writer.Uint64(episodes);
  writer.Key("Grouped");
  writer.Uint64(grouped);
  writer.Key("Ungroupable");
  writer.Uint64(ungroupable);
  writer.Key("Rejected");
  writer.Uint64(rejected);
  if (trialOf != 0) {
    writer.Key("TrialOfSpells");  // a trial run: the input held more than these
    writer.Uint64(trialOf);
  }
  WriteTop(&writer, "TopTKBs", tkbs);
  WriteTop(&writer, "TopErrors", errors);
  writer.Key("ElapsedSeconds");
  writer.Double(seconds);
  writer.Key("SpellsPerSecond");
  writer.Double(seconds > 0 ? spells / seconds : 0.0);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace tkbtool
