#include "plugin/schema_writer.h"

#include <string_view>

#include "records/attributes.h"
#include "records/field_types.h"

namespace tkb {
namespace {

// The order in which modes are published.
const char* const kPublishedModes[] = {"APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"};

void WriteNameAndType(std::string_view name, std::string_view type, JsonWriter* writer) {
  writer->Member("Name", name);
  writer->Member("Type", type);
}

void WriteInputField(std::string_view mode, std::string_view item, JsonWriter* writer) {
  writer->StartObject();
  WriteNameAndType(item, TypeText(TypeOf(item)), writer);
  if (const AttributeList* attributes = AttributesOf(mode, item)) {
    for (const Attribute& attribute : *attributes) writer->Member(attribute.key, attribute.value);
  }
  writer->EndObject();
}

void WriteInputSpellFields(std::string_view mode, JsonWriter* writer) {
  writer->Key("InputSpellFields");
  writer->StartArray();
  WriteInputField(mode, "Id", writer);
  writer->EndArray();
}

void WriteInputEpisodeFields(std::string_view mode, const FieldList* items, JsonWriter* writer) {
  writer->Key("InputEpisodeFields");
  writer->StartArray();
  writer->StartObject();
  WriteNameAndType("Id", "string", writer);
  writer->Member("required", "true");
  writer->EndObject();
  if (items != nullptr) {
    for (const std::string& item : *items) WriteInputField(mode, item, writer);
  }
  writer->EndArray();
}

void WriteOutputFields(const char* key, const FieldList* items, JsonWriter* writer) {
  writer->Key(key);
  writer->StartArray();
  writer->StartObject();
  WriteNameAndType("Id", "string", writer);
  writer->EndObject();
  writer->StartObject();
  WriteNameAndType("Errors", "errorarray", writer);
  writer->EndObject();
  if (items != nullptr) {
    for (const std::string& item : *items) {
      writer->StartObject();
      WriteNameAndType(item, TypeText(TypeOf(item)), writer);
      writer->EndObject();
    }
  }
  writer->EndArray();
}

void WriteMode(const IModeProcessor& mode, JsonWriter* writer) {
  const std::string_view name = mode.Name();
  writer->StartObject();
  writer->Member("Name", name);
  writer->Member("Description", mode.Description());
  writer->Key("MaxEpisodes");
  writer->Int(mode.MaxEpisodes());
  writer->Key("HideSpellOutput");
  writer->Bool(mode.HideSpellOutput());
  // The mode's own input spell list is not published: every mode takes only "Id" at spell level.
  WriteInputSpellFields(name, writer);
  WriteInputEpisodeFields(name, mode.InputEpisodeFields(), writer);
  WriteOutputFields("OutputSpellFields", mode.OutputSpellFields(), writer);
  WriteOutputFields("OutputEpisodeFields", mode.OutputEpisodeFields(), writer);
  writer->EndObject();
}

}  // namespace

void WriteSchema(const ModeRegistry& registry, JsonWriter* writer) {
  writer->StartObject();
  writer->Key("SchemaHeader");
  writer->StartObject();
  writer->Member("Format", "SpellEpisode");
  writer->Member("Version", "1.4");
  writer->EndObject();
  writer->Key("SpellEpisode");
  writer->StartObject();
  writer->Key("Modes");
  writer->StartArray();
  for (const char* name : kPublishedModes) {
    auto it = registry.find(std::string_view(name));
    if (it != registry.end()) WriteMode(*it->second, writer);
  }
  writer->EndArray();
  writer->EndObject();
  writer->EndObject();
}

}  // namespace tkb
