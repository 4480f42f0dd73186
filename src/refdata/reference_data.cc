#include "refdata/reference_data.h"

namespace tkb {

const TriggerGroupList* FindGroups(const TriggerTable* table, const std::string& value) {
  return table == nullptr ? nullptr : table->Lookup(value);
}

}  // namespace tkb
