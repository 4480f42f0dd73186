#include "explain/reference_names.h"

#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

template <typename Map, typename Key>
const typename Map::mapped_type* Lookup(const Map& map, Key key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

void ReferenceNames::Build(const ReferenceDataStore& store) {
  Clear();
  store.ForEachList(
      [this](const std::string& name, const ValueList& list) { lists_.emplace(&list, &name); });
  store.ForEachRuleList([this](const std::string& name, const RuleList& rules) {
    ruleLists_.emplace(&rules, &name);
  });
  store.ForEachTriggerTable(
      [this](const std::string& key, const std::string& item, const TriggerTable& table) {
        tables_.emplace(&table, TableName{&key, &item});
        for (const auto& trigger : table)
          places_.emplace(&trigger.second, Place{&table, &trigger.first});
      });
  built_ = true;
}

void ReferenceNames::Clear() {
  lists_.clear();
  ruleLists_.clear();
  tables_.clear();
  places_.clear();
  built_ = false;
}

const std::string* ReferenceNames::ListName(const ValueList* list) const {
  const std::string* const* name = Lookup(lists_, list);
  return name == nullptr ? nullptr : *name;
}

const std::string* ReferenceNames::RuleListName(const RuleList* rules) const {
  const std::string* const* name = Lookup(ruleLists_, rules);
  return name == nullptr ? nullptr : *name;
}

const ReferenceNames::TableName* ReferenceNames::TableOf(const TriggerTable* table) const {
  return Lookup(tables_, table);
}

const ReferenceNames::Place* ReferenceNames::PlaceOf(const TriggerGroupList* groups) const {
  return Lookup(places_, groups);
}

}  // namespace tkb
