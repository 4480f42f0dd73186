#include "data_dictionary.h"

#include <vector>

#include "csv.h"
#include "header_check.h"
#include "item_labels.h"

namespace tkbtool {
namespace {

std::string LabelOf(const std::string& item) {
  const char* label = ItemLabel(item);
  return label != nullptr ? label : item;
}

void AppendRow(const std::vector<std::string>& cells, std::string* out) {
  *out += "|";
  for (const std::string& cell : cells) *out += " " + cell + " |";
  *out += "\n";
}

void AppendTableHead(const std::vector<std::string>& cells, std::string* out) {
  AppendRow(cells, out);
  *out += "|";
  for (size_t i = 0; i < cells.size(); ++i) *out += "---|";
  *out += "\n";
}

std::string Code(const std::string& text) { return "`" + text + "`"; }

std::string Required(const SchemaField& field) {
  if (!field.required) return "no";
  if (!field.isList || field.requiredLimit <= 0) return "yes";
  return field.requiredLimit == 1 ? "yes, the first"
                                  : "yes, the first " + std::to_string(field.requiredLimit);
}

std::string InputValues(const SchemaField& field) {
  std::string text;
  if (field.isList) {
    text = "list: " + Code(field.name + "_1") + ", " + Code(field.name + "_2") + ", ... or " +
           Code(field.name) + " of `;`-separated codes";
  } else {
    text = field.date ? "date, YYYYMMDD" : "one value";
  }
  if (field.uppercase) text += "; codes in capitals";
  return text;
}

std::string OutputValues(const SchemaField& field) {
  return LabelOf(field.name) + (field.isList ? " (`;`-separated)" : "");
}

void AppendOutputTable(const char* file, const std::vector<std::string>& fixed,
                       const std::vector<SchemaField>& fields, std::string* out) {
  *out += "\nColumns of " + Code(std::string("PREFIX.") + file + ".csv") + ":\n\n";
  AppendTableHead({"Column", "Holds"}, out);
  for (size_t i = 0; i + 1 < fixed.size(); i += 2) AppendRow({Code(fixed[i]), fixed[i + 1]}, out);
  for (const SchemaField& field : fields) AppendRow({Code(field.name), OutputValues(field)}, out);
}

}  // namespace

std::string DataDictionary(const ModeSchema& mode) {
  std::string out = "Mode " + mode.name + ": " + mode.description + ".\n\nInput columns:\n\n";
  AppendTableHead({"Column", "Item", "Required", "Values", "Default"}, &out);
  AppendRow({Code(kDefaultSpellColumn),
             "Spell identifier (adjacent rows of one value form a spell)", "no", "one value", ""},
            &out);
  AppendRow({Code("Id"), "Episode identifier", mode.idRequired ? "yes" : "no", "one value", ""},
            &out);
  for (const SchemaField& field : mode.inputEpisodeFields) {
    AppendRow({Code(field.name), LabelOf(field.name), Required(field), InputValues(field),
               field.defaultValue.empty() ? "" : Code(field.defaultValue)},
              &out);
  }
  const char* success = "`true` when the record was grouped, `false` when its errors stopped it";
  AppendOutputTable(
      "episodes",
      {kDefaultSpellColumn, "Spell identifier", "Id", "Episode identifier", "Success", success},
      mode.outputEpisodeFields, &out);
  AppendOutputTable("spells", {kDefaultSpellColumn, "Spell identifier", "Success", success},
                    mode.outputSpellFields, &out);
  return out;
}

std::string ExtractTemplate(const ModeSchema& mode) {
  std::vector<std::string> header{kDefaultSpellColumn, "Id"};
  for (const SchemaField& field : mode.inputEpisodeFields) header.push_back(field.name);
  std::string out;
  AppendCsvRow(header, &out);
  return out;
}

}  // namespace tkbtool
