#include "refdata/reference_data.h"

#include <string_view>

namespace tkb {

const TriggerGroupList* FindGroups(const TriggerTable* table, const std::string& value) {
  return table == nullptr ? nullptr : table->Lookup(value);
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
