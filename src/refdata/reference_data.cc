#include "refdata/reference_data.h"

namespace tkb {

const TriggerGroupList* FindGroups(const TriggerTable* table, const std::string& value) {
  if (table == nullptr) return nullptr;
  auto it = table->find(value);
  return it == table->end() ? nullptr : &it->second;
}

}  // namespace tkb
