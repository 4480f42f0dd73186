// What the tool knows about each grouping mode, read from the plug-in's schema document: the
// items a request may carry and the items a response carries, with their types. Nothing
// mode-specific is compiled into the tool.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SCHEMA_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SCHEMA_H_

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tkbtool {

struct SchemaField {
  std::string name;
  bool isList = false;       // "stringarray"
  bool required = false;     // "required": "true"; a host refuses an extract without the item
  int requiredLimit = 0;     // a required list: how many of its first elements must be there
  std::string defaultValue;  // "default": what a form starts from; "" when none is given
  bool uppercase = false;    // "uppercase": codes the plug-in compares in capitals
  bool date = false;         // "date": a date written YYYYMMDD
};

struct ModeSchema {
  std::string name;
  std::string description;
  std::vector<SchemaField> inputEpisodeFields;   // without the fixed "Id"
  bool idRequired = false;                       // whether the episode "Id" is required
  std::vector<SchemaField> outputSpellFields;    // without the fixed "Id" and "Errors"
  std::vector<SchemaField> outputEpisodeFields;  // without the fixed "Id" and "Errors"
  // Not in the schema: the input columns a host carries into its episode and spell files after
  // the output items (tkb-group's --keep-columns).
  std::vector<std::string> keptColumns;
  // Not in the schema either: whether a host prices the rows with a tariff, in the price
  // columns that follow the output items (pricing.h).
  bool priced = false;

  // The input field of that name, or null.
  const SchemaField* FindInput(const std::string& field) const;
};

// Parses the schema document; false with *error set when it is not one.
bool ParseSchema(const std::string& document, std::map<std::string, ModeSchema>* modes,
                 std::string* error);

// The names of the modes.
std::set<std::string> ModeNames(const std::map<std::string, ModeSchema>& modes);

// The mode of that name, or null with *error set to a refusal that lists the modes offered (and,
// for "RENAL", which the plug-in's own messages name as a method, that the renal mode is NRD).
const ModeSchema* FindMode(const std::map<std::string, ModeSchema>& modes, const std::string& name,
                           std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SCHEMA_H_
