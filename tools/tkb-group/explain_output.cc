#include "explain_output.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host_setup.h"

namespace tkbtool {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(const std::string& text, Writer* writer) {
  writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// The line of one spell: its explanation, or `problem` when that is set.
std::string Line(const std::string& spellId, const std::string& mode,
                 const std::string& explanation, const std::string& problem) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  writer.Key("SpellId");
  WriteText(spellId, &writer);
  writer.Key("Mode");
  WriteText(mode, &writer);
  if (problem.empty()) {
    writer.Key("Explanation");
    writer.RawValue(explanation.data(), explanation.size(), rapidjson::kObjectType);
  } else {
    writer.Key("Error");
    WriteText(problem, &writer);
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace

std::string ExplainedProblem(const PluginLibrary& plugin, PluginLibrary::Explained taken,
                             const std::string& explanation) {
  if (taken == PluginLibrary::Explained::kNeither) {
    return ResponseTooLargeMessage(plugin.maxResponseBytes());
  }
  if (taken == PluginLibrary::Explained::kResponseOnly) {
    return ResponseTooLargeMessage(plugin.maxResponseBytes(), "explanation");
  }
  rapidjson::Document document;
  document.Parse(explanation.data(), explanation.size());
  return document.HasParseError() ? "the plug-in's explanation is no JSON document" : "";
}

bool ExplainSelection::Parse(const std::string& text, std::string* error) {
  if (text == "all") {
    all_ = true;
    return true;
  }
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string id = text.substr(start, comma - start);
    if (id.empty()) {
      *error = "--explain takes all, or spell ids separated by commas, none of them empty";
      return false;
    }
    if (ids_.insert(id).second) order_.push_back(id);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

void ExplainSelection::NoteWritten(const std::string& lines) {
  if (all_) return;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    rapidjson::Document line;
    line.Parse(lines.data() + start, end - start);
    start = end + 1;
    if (line.HasParseError() || !line.IsObject()) continue;
    auto id = line.FindMember("SpellId");
    if (id != line.MemberEnd() && id->value.IsString()) {
      written_.insert(std::string(id->value.GetString(), id->value.GetStringLength()));
    }
  }
}

std::string ExplainSelection::MissingWarning(const char* tool) const {
  std::string missing;
  for (const std::string& id : order_) {
    if (written_.count(id) != 0) continue;
    missing += (missing.empty() ? "" : ", ") + id;
  }
  if (missing.empty()) return "";
  return std::string(tool) +
         ": warning: --explain names spells that this run did not group: " + missing +
         " (not in the input, or rejected before grouping); they have no explanation\n";
}

bool GroupExplained(PluginLibrary* plugin, const std::string& request, const std::string& spellId,
                    const std::string& mode, std::string* response, std::string* lines,
                    std::string* problem) {
  std::string explanation;
  PluginLibrary::Explained taken =
      plugin->ProcessExplained(request.c_str(), response, &explanation);
  *problem = ExplainedProblem(*plugin, taken, explanation);
  *lines += Line(spellId, mode, explanation, *problem);
  return taken != PluginLibrary::Explained::kNeither;
}

}  // namespace tkbtool
