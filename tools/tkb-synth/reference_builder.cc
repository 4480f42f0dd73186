#include "reference_builder.h"

#include <algorithm>

namespace tkbtool {

const std::string ReferenceBuilder::kAlways = "Default";
const std::string ReferenceBuilder::kFixedValue = "0";

void ReferenceBuilder::RuleList(const std::string& name, const std::vector<RuleRow>& rules) {
  for (const RuleRow& rule : rules) {
    tables.Rule(name, rule.function, rule.item, rule.first, rule.last, rule.threshold, rule.list);
  }
}

void ReferenceBuilder::ValueList(const std::string& name, const std::vector<std::string>& items,
                                 int value) {
  for (const std::string& item : items) tables.List(name, item, value);
}

std::vector<std::string> ReferenceBuilder::Sample(const std::vector<std::string>& codes,
                                                  size_t count) {
  if (count >= codes.size()) return codes;
  // A partial shuffle of the indexes: distinct picks in random order, sorted for the table.
  std::vector<size_t> indexes(codes.size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  for (size_t i = 0; i < count; ++i) {
    std::swap(indexes[i], indexes[i + random.Below(indexes.size() - i)]);
  }
  indexes.resize(count);
  std::sort(indexes.begin(), indexes.end());
  std::vector<std::string> sample;
  sample.reserve(count);
  for (size_t index : indexes) sample.push_back(codes[index]);
  return sample;
}

void ReferenceBuilder::Trigger(const std::string& key, const std::string& item,
                               const std::string& value, const std::string& rules,
                               const std::string& result, const std::string& gate,
                               const std::string& detail) {
  tables.Trigger(key, item, value, rules, result, gate, detail);
  if (result.size() == 5) groups_.insert(result);
}

std::string ReferenceBuilder::Group(char split) { return random.Pick(codes.groupRoots) + split; }

}  // namespace tkbtool
