// The records of the reference data store: validation lists, value lists, rule lists, trigger
// tables and combination entries. They are built by ReferenceDataStore::Load and are read-only
// afterwards. Pointers between them (a rule to its value list, a trigger entry to its rule list)
// and every pointer a caller takes into the store stay valid until the next Load or the store's
// destruction.
#ifndef TKBGROUP_REFDATA_REFERENCE_DATA_H_
#define TKBGROUP_REFDATA_REFERENCE_DATA_H_

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace tkb {

using TextHash = boost::hash<std::string>;

// The permitted texts of one validation list.
using ValidationList = boost::unordered_set<std::string, TextHash>;
using ValidationListIndex = boost::unordered_map<std::string, ValidationList, TextHash>;

// Item text -> signed 32-bit value (-1 where the data held no strict integer).
using ValueList = boost::unordered_map<std::string, int32_t, TextHash>;

// The function of a rule. The numbers are those of the rule table.
enum class RuleType : int32_t {
  kDataItemInList = 0,
  kNestedDataItemInList = 1,
  kDGVPInList = 2,
  kNestedDGVPInList = 3,
  kTrue = 4,
  kSumListValues = 5,
  kSumDistinctValues = 6,
  kRelDataItemInList = 7,
  kAllDataItemInList = 8,
  kNextDataItemInList = 9,
};

struct Rule {
  RuleType type = RuleType::kTrue;
  std::string dataItem;
  const ValueList* list = nullptr;  // none when null
  int32_t first = 1;                // 1-based, inclusive
  int32_t last = 1;
  int16_t threshold = 0;
};

using RuleList = std::vector<Rule>;

struct TriggerEntry {
  std::string result;
  std::string detail;
  const RuleList* rules = nullptr;
};

struct TriggerGroup {
  const RuleList* gateRules = nullptr;
  std::vector<TriggerEntry> entries;
};

// The groups found for one trigger value, in file order; what RuleEngine::FindTrigger searches.
using TriggerGroupList = std::vector<TriggerGroup>;

// Trigger value -> its groups.
using TriggerTable = boost::unordered_map<std::string, TriggerGroupList, TextHash>;

struct CombinationEntry {
  std::string result;
  const RuleList* rules = nullptr;
};

using CombinationList = std::vector<CombinationEntry>;
using CombinationIndex = boost::unordered_map<std::string, CombinationList, TextHash>;

// The group list of `value` in `table`, or null. A null table gives null.
const TriggerGroupList* FindGroups(const TriggerTable* table, const std::string& value);

// The value of `item` in `list`, or null.
inline const int32_t* FindValue(const ValueList* list, const std::string& item) {
  if (list == nullptr) return nullptr;
  auto it = list->find(item);
  return it == list->end() ? nullptr : &it->second;
}

inline bool Contains(const ValueList* list, const std::string& item) {
  return list != nullptr && list->find(item) != list->end();
}

inline bool Contains(const ValidationList* list, const std::string& item) {
  return list != nullptr && list->find(item) != list->end();
}

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_REFERENCE_DATA_H_
