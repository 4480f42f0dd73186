// PlainTables collects the plaintext rows of the six reference tables as the generator produces
// them, and writes them as the <Table>.csv files that `tkb-pack build` enciphers. The two tables
// whose loaders skip a header line get one. Fields are written as given: the generator only
// produces codes and names without separators, quotes or line ends.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_PLAIN_TABLES_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_PLAIN_TABLES_H_

#include <cstddef>
#include <string>

namespace tkbtool {

class PlainTables {
 public:
  enum Table { kValidationLists, kLists, kRuleDefs, kTriggers, kCombination, kCode, kTableCount };

  PlainTables();
  PlainTables(const PlainTables&) = delete;
  PlainTables& operator=(const PlainTables&) = delete;
  PlainTables(PlainTables&&) = default;
  PlainTables& operator=(PlainTables&&) = default;

  void Validation(const std::string& list, const std::string& value);
  void List(const std::string& list, const std::string& item, int value);
  // A list row whose value column is not a strict integer; the loader reads it as -1.
  void ListWithoutValue(const std::string& list, const std::string& item);
  // Empty texts leave a column empty (the loader then inherits or defaults it).
  void Rule(const std::string& ruleList, const char* function, const std::string& item,
            const std::string& first, const std::string& last, const std::string& threshold,
            const std::string& valueList);
  void Trigger(const std::string& key, const std::string& item, const std::string& value,
               const std::string& rules, const std::string& result, const std::string& gateRules,
               const std::string& detail);
  void Combination(const std::string& code, const std::string& rules, const std::string& result);
  void Code(const std::string& code, const std::string& text);

  // The text of a table, header line included, and its number of data rows.
  const std::string& Text(Table table) const { return text_[table]; }
  size_t Rows(Table table) const { return rows_[table]; }
  size_t TotalBytes() const;

  // Writes the six files into `folder` (which must exist); false with *error on a write failure.
  bool WriteTo(const std::string& folder, std::string* error) const;

 private:
  // Appends one row of `fields`, joined by commas.
  void Row(Table table, std::initializer_list<const std::string*> fields);

  std::string text_[kTableCount];
  size_t rows_[kTableCount] = {};
};

// Writes `text` to `path` through a temporary file renamed into place, so that the name holds
// the whole text or what it held before; false with *error naming the file and the reason.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_PLAIN_TABLES_H_
