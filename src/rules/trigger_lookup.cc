#include "rules/trigger_lookup.h"

#include "refdata/reference_data_store.h"

namespace tkb {

bool TriggerLookup::Bind(const RuleEngine& engine, const ReferenceDataStore& store,
                         const std::string& key, const std::string& triggerItem) {
  Unbind();
  const TriggerTable* table = store.FindTriggerTable(key, triggerItem);
  if (table == nullptr) return false;
  engine_ = &engine;
  table_ = table;
  return true;
}

bool TriggerLookup::Bind(const RuleEngine& engine, const ReferenceDataStore& store,
                         const std::string& key, ItemId triggerItem) {
  return Bind(engine, store, key, std::string(NameOf(triggerItem)));
}

bool TriggerLookup::BindValue(const RuleEngine& engine, const ReferenceDataStore& store,
                              const std::string& key, const std::string& triggerItem,
                              const std::string& value) {
  Unbind();
  const TriggerGroupList* groups = store.FindTriggerGroups(key, triggerItem, value);
  if (groups == nullptr) return false;
  engine_ = &engine;
  valueGroups_ = groups;
  return true;
}

void TriggerLookup::Unbind() {
  engine_ = nullptr;
  table_ = nullptr;
  valueGroups_ = nullptr;
}

}  // namespace tkb
