#include "plain_tables.h"

#include <initializer_list>

#include "output_file.h"
#include "refdata/reference_tables.h"

namespace tkbtool {
static_assert(static_cast<size_t>(PlainTables::kTableCount) == tkb::kReferenceTableCount,
              "one Table per reference table");

PlainTables::PlainTables() {
  text_[kTriggers] = "Key,Item,Value,Rules,Result,Comment,GateRules,Detail\n";
  text_[kCombination] = "Code,Rules,Result\n";
}

void PlainTables::Row(Table table, std::initializer_list<const std::string*> fields) {
  std::string& text = text_[table];
  bool first = true;
  for (const std::string* field : fields) {
    if (!first) text += ',';
    text += *field;
    first = false;
  }
  text += '\n';
  ++rows_[table];
}

void PlainTables::Validation(const std::string& list, const std::string& value) {
  Row(kValidationLists, {&list, &value});
}

void PlainTables::List(const std::string& list, const std::string& item, int value) {
  const std::string text = std::to_string(value);
  Row(kLists, {&list, &item, &text});
}

void PlainTables::ListWithoutValue(const std::string& list, const std::string& item) {
  static const std::string kNoValue = "n/a";
  Row(kLists, {&list, &item, &kNoValue});
}

void PlainTables::Rule(const std::string& ruleList, const char* function, const std::string& item,
                       const std::string& first, const std::string& last,
                       const std::string& threshold, const std::string& valueList) {
  const std::string name = function;
  Row(kRuleDefs, {&ruleList, &name, &item, &first, &last, &threshold, &valueList});
}

void PlainTables::Trigger(const std::string& key, const std::string& item, const std::string& value,
                          const std::string& rules, const std::string& result,
                          const std::string& gateRules, const std::string& detail) {
  static const std::string kComment;
  Row(kTriggers, {&key, &item, &value, &rules, &result, &kComment, &gateRules, &detail});
}

void PlainTables::Combination(const std::string& code, const std::string& rules,
                              const std::string& result) {
  Row(kCombination, {&code, &rules, &result});
}

void PlainTables::Code(const std::string& code, const std::string& text) {
  static const std::string kCategory = "TKB6";
  const std::string chapter = code.substr(0, 1);
  Row(kCode, {&kCategory, &chapter, &code, &text});
}

size_t PlainTables::TotalBytes() const {
  size_t total = 0;
  for (const std::string& text : text_) total += text.size();
  return total;
}

bool PlainTables::WriteTo(const std::string& folder, std::string* error) const {
  for (int table = 0; table < kTableCount; ++table) {
    if (!WriteTextFile(folder + "/" + tkb::PlaintextTableFileName(table), text_[table], error))
      return false;
  }
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
  OutputFile file(path);
  return file.Open(error) && file.Write(text, error) && file.Finish(error) && file.Commit(error);
}

}  // namespace tkbtool
