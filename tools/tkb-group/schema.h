// What the tool knows about each grouping mode, read from the plug-in's schema document: the
// items a request may carry and the items a response carries, with their types. Nothing
// mode-specific is compiled into the tool.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SCHEMA_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SCHEMA_H_

#include <map>
#include <string>
#include <vector>

namespace tkbtool {

struct SchemaField {
  std::string name;
  bool isList = false;    // "stringarray"
  bool required = false;  // "required": "true"; a host refuses an extract without the item
};

struct ModeSchema {
  std::string name;
  std::string description;
  std::vector<SchemaField> inputEpisodeFields;   // without the fixed "Id"
  bool idRequired = false;                       // whether the episode "Id" is required
  std::vector<SchemaField> outputSpellFields;    // without the fixed "Id" and "Errors"
  std::vector<SchemaField> outputEpisodeFields;  // without the fixed "Id" and "Errors"

  // The input field of that name, or null.
  const SchemaField* FindInput(const std::string& field) const;
};

// Parses the schema document; false with *error set when it is not one.
bool ParseSchema(const std::string& document, std::map<std::string, ModeSchema>* modes,
                 std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SCHEMA_H_
