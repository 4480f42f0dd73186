// ReferenceNames gives back the names of the store's records that a trace points at: a value
// list's or rule list's name, a trigger table's key and trigger item, and the table and trigger
// value a trigger group list belongs to (for searches whose groups a step fetched once, at
// initialisation). The store keeps only pointers between its records, so the names are taken
// by walking it once.
//
// Built over one loaded store; it must be built again (or cleared) whenever the store is loaded,
// since its keys are pointers into the store. The names it returns live in the store.
#ifndef TKBGROUP_EXPLAIN_REFERENCE_NAMES_H_
#define TKBGROUP_EXPLAIN_REFERENCE_NAMES_H_

#include <string>
#include <unordered_map>

#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;

class ReferenceNames {
 public:
  struct TableName {
    const std::string* key = nullptr;
    const std::string* item = nullptr;
  };
  struct Place {
    const TriggerTable* table = nullptr;
    const std::string* value = nullptr;
  };

  ReferenceNames() = default;
  ReferenceNames(const ReferenceNames&) = delete;
  ReferenceNames& operator=(const ReferenceNames&) = delete;

  void Build(const ReferenceDataStore& store);
  void Clear();
  bool built() const { return built_; }

  // Null when the record is not one of the store's.
  const std::string* ListName(const ValueList* list) const;
  const std::string* RuleListName(const RuleList* rules) const;
  const TableName* TableOf(const TriggerTable* table) const;
  const Place* PlaceOf(const TriggerGroupList* groups) const;

 private:
  bool built_ = false;
  std::unordered_map<const ValueList*, const std::string*> lists_;
  std::unordered_map<const RuleList*, const std::string*> ruleLists_;
  std::unordered_map<const TriggerTable*, TableName> tables_;
  std::unordered_map<const TriggerGroupList*, Place> places_;
};

}  // namespace tkb

#endif  // TKBGROUP_EXPLAIN_REFERENCE_NAMES_H_
