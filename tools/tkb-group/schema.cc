#include "schema.h"

#include <rapidjson/document.h>

#include <cstdlib>

#include "json_members.h"

namespace tkbtool {
namespace {

bool IsRequired(const rapidjson::Value& entry) { return StringMember(entry, "required") == "true"; }

SchemaField ReadField(const rapidjson::Value& entry, std::string name, const std::string& type) {
  SchemaField field;
  field.name = std::move(name);
  field.isList = type == "stringarray";
  field.required = IsRequired(entry);
  field.requiredLimit = std::atoi(StringMember(entry, "requiredLimit").c_str());
  field.defaultValue = StringMember(entry, "default");
  field.uppercase = StringMember(entry, "uppercase") == "true";
  field.date = StringMember(entry, "date") == "true";
  return field;
}

// Reads an array of field entries, leaving out the fixed entries every mode has; *idRequired
// (when given) says whether the fixed "Id" is marked required.
void ReadFields(const rapidjson::Value& mode, const char* member, std::vector<SchemaField>* fields,
                bool* idRequired = nullptr) {
  auto it = mode.FindMember(member);
  if (it == mode.MemberEnd() || !it->value.IsArray()) return;
  for (const auto& entry : it->value.GetArray()) {
    if (!entry.IsObject()) continue;
    auto name = entry.FindMember("Name");
    auto type = entry.FindMember("Type");
    if (name == entry.MemberEnd() || !name->value.IsString()) continue;
    std::string fieldName = name->value.GetString();
    std::string typeText =
        type != entry.MemberEnd() && type->value.IsString() ? type->value.GetString() : "";
    if (fieldName == "Id" && idRequired != nullptr) *idRequired = IsRequired(entry);
    if (fieldName == "Id" || typeText == "errorarray") continue;
    fields->push_back(ReadField(entry, fieldName, typeText));
  }
}

}  // namespace

const SchemaField* ModeSchema::FindInput(const std::string& field) const {
  for (const SchemaField& input : inputEpisodeFields) {
    if (input.name == field) return &input;
  }
  return nullptr;
}

bool ParseSchema(const std::string& document, std::map<std::string, ModeSchema>* modes,
                 std::string* error) {
  rapidjson::Document root;
  root.Parse(document.c_str(), document.size());
  if (root.HasParseError() || !root.IsObject()) {
    *error = "the plug-in's schema document does not parse";
    return false;
  }
  auto spellEpisode = root.FindMember("SpellEpisode");
  if (spellEpisode == root.MemberEnd() || !spellEpisode->value.IsObject()) {
    *error = "the plug-in's schema document has no \"SpellEpisode\"";
    return false;
  }
  auto list = spellEpisode->value.FindMember("Modes");
  if (list == spellEpisode->value.MemberEnd() || !list->value.IsArray()) {
    *error = "the plug-in's schema document has no \"Modes\"";
    return false;
  }
  for (const auto& entry : list->value.GetArray()) {
    if (!entry.IsObject()) continue;
    auto name = entry.FindMember("Name");
    if (name == entry.MemberEnd() || !name->value.IsString()) continue;
    ModeSchema mode;
    mode.name = name->value.GetString();
    auto description = entry.FindMember("Description");
    if (description != entry.MemberEnd() && description->value.IsString()) {
      mode.description = description->value.GetString();
    }
    ReadFields(entry, "InputEpisodeFields", &mode.inputEpisodeFields, &mode.idRequired);
    ReadFields(entry, "OutputSpellFields", &mode.outputSpellFields);
    ReadFields(entry, "OutputEpisodeFields", &mode.outputEpisodeFields);
    (*modes)[mode.name] = std::move(mode);
  }
  return true;
}

std::set<std::string> ModeNames(const std::map<std::string, ModeSchema>& modes) {
  std::set<std::string> names;
  for (const auto& [name, mode] : modes) names.insert(name);
  return names;
}

const ModeSchema* FindMode(const std::map<std::string, ModeSchema>& modes, const std::string& name,
                           std::string* error) {
  auto it = modes.find(name);
  if (it != modes.end()) return &it->second;
  std::string offered;
  for (const auto& entry : modes) offered += (offered.empty() ? "" : ", ") + entry.first;
  *error = "the plug-in offers no mode " + name + "; it offers " + offered;
  if (name == "RENAL" && modes.count("NRD") != 0) {
    *error += " (the renal mode, which the plug-in's messages call RENAL, is NRD)";
  }
  return nullptr;
}

}  // namespace tkbtool
