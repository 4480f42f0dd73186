#include "refdata/reference_data.h"

#include <string_view>

#include "explain/trace_sink.h"

namespace tkb {

const TriggerGroupList* FindGroups(const TriggerTable* table, const std::string& value) {
  const TriggerGroupList* groups = table == nullptr ? nullptr : table->Lookup(value);
  if (ActiveTraceSink() != nullptr) ReportTriggerLookup(table, value, groups);
  return groups;
}

void ReportTriggerLookup(const TriggerTable* table, const std::string& value,
                         const TriggerGroupList* groups) {
  ActiveTraceSink()->TriggerLookup(table, value, groups);
}

const char* RuleTypeName(RuleType type) {
  // Indexed by the RuleType value.
  static const char* const kNames[kRuleTypeCount] = {
      "DataItemInList",
      "NestedDataItemInList",
      "DGVPInList",
      "NestedDGVPInList",
      "True",
      "SumListValues",
      "SumDistinctValues",
      "RelDataItemInList",
      "AllDataItemInList",
      "NextDataItemInList",
  };
  const size_t index = static_cast<size_t>(type);
  return index < kRuleTypeCount ? kNames[index] : "";
}

void CompileRuleItem(Rule* rule) {
  constexpr std::string_view kProcedurePrefix = "Procedure";
  rule->item = FindItem(rule->dataItem);
  rule->oldItem = FindItem(rule->dataItem + "Old");
  rule->kind = KindOf(rule->item);
  rule->procedureItem =
      std::string_view(rule->dataItem).substr(0, kProcedurePrefix.size()) == kProcedurePrefix;
}

void CompileRuleList(Rule* rule, const ValueList* list) {
  rule->list = list;
  rule->listIndex = list == nullptr ? ShortTextIndex<int32_t>::View() : list->IndexView();
}

}  // namespace tkb
