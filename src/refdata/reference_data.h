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
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "explain/trace_sink.h"
#include "records/item_vocabulary.h"
#include "refdata/short_text_index.h"
#include "refdata/store_memory.h"

namespace tkb {

using TextHash = boost::hash<std::string>;

// The hash containers of the store, keyed by text.
using StoreTextSet = boost::unordered_set<std::string, TextHash, std::equal_to<std::string>,
                                          StoreAllocator<std::string>>;
template <typename Mapped>
using StoreTextMap = boost::unordered_map<std::string, Mapped, TextHash, std::equal_to<std::string>,
                                          StoreAllocator<std::pair<const std::string, Mapped>>>;

// A table of the store: a hash container as the loader fills it, plus, once Seal has run at the
// end of loading, a ShortTextIndex over its short keys for the lookups of the grouping path (the
// containers are large and their nodes scattered, so a plain lookup costs several cache
// misses). A sealed table must not change other than by clear(); a copy, or a table never
// sealed, is looked up in the container itself. The index moves with the container, whose nodes
// do not move.
template <typename Container, typename Payload>
class IndexedTable : public Container {
 public:
  using Container::Container;
  IndexedTable() = default;
  IndexedTable(const IndexedTable& other) : Container(other) {}
  IndexedTable(IndexedTable&&) = default;
  IndexedTable& operator=(const IndexedTable& other) {
    Container::operator=(other);
    index_.Clear();
    sealed_ = false;
    return *this;
  }
  IndexedTable& operator=(IndexedTable&&) = default;

  bool sealed() const { return sealed_; }

  // Empties the container and drops the index with it, which would otherwise point into the
  // released nodes.
  void clear() {
    Container::clear();
    index_.Clear();
    sealed_ = false;
  }

 protected:
  // Indexes every short key, its payload given by `payloadOf` (called with a container element).
  template <typename PayloadOf>
  void Seal(PayloadOf payloadOf) {
    size_t keys = 0;
    for (const auto& element : *this) keys += ShortTextIndex<Payload>::IsIndexable(KeyOf(element));
    index_.Reserve(keys);
    for (const auto& element : *this) {
      if (ShortTextIndex<Payload>::IsIndexable(KeyOf(element))) {
        index_.Insert(KeyOf(element), payloadOf(element));
      }
    }
    sealed_ = true;
  }

  // The payload of `key` through the index; null when absent. Only for a sealed table and an
  // indexable key; anything else is for the container.
  bool UsesIndex(const std::string& key) const {
    return sealed_ && ShortTextIndex<Payload>::IsIndexable(key);
  }
  const Payload* FindIndexed(const std::string& key) const { return index_.Find(key); }
  // The view of the index; not valid for a table never sealed.
  typename ShortTextIndex<Payload>::View IndexView() const {
    return sealed_ ? index_.view() : typename ShortTextIndex<Payload>::View();
  }

 private:
  static const std::string& KeyOf(const std::string& key) { return key; }
  template <typename Pair>
  static const std::string& KeyOf(const Pair& element) {
    return element.first;
  }

  ShortTextIndex<Payload> index_;
  bool sealed_ = false;
};

// The permitted texts of one validation list.
class ValidationList : public IndexedTable<StoreTextSet, bool> {
 public:
  using IndexedTable::IndexedTable;
  void Seal() {
    IndexedTable::Seal([](const std::string&) { return true; });
  }
  bool Holds(const std::string& text) const {
    if (UsesIndex(text)) return FindIndexed(text) != nullptr;
    return find(text) != end();
  }
  using IndexedTable::IndexView;
};
using ValidationListIndex = StoreTextMap<ValidationList>;

// Item text -> signed 32-bit value (-1 where the data held no strict integer).
class ValueList : public IndexedTable<StoreTextMap<int32_t>, int32_t> {
 public:
  using IndexedTable::IndexedTable;
  void Seal() {
    IndexedTable::Seal([](const value_type& element) { return element.second; });
  }
  // The value of `item`, or null. The pointer is the same for every lookup of one item and
  // differs between items.
  const int32_t* Lookup(const std::string& item) const {
    if (UsesIndex(item)) return FindIndexed(item);
    auto it = find(item);
    return it == end() ? nullptr : &it->second;
  }
  using IndexedTable::IndexView;
};

// Text -> a record of the store, such as the trigger groups of a trigger value.
template <typename Mapped>
class TextMap : public IndexedTable<StoreTextMap<Mapped>, const Mapped*> {
  using Base = IndexedTable<StoreTextMap<Mapped>, const Mapped*>;

 public:
  using Base::Base;
  void Seal() {
    Base::Seal([](const typename Base::value_type& element) { return &element.second; });
  }
  // The record of `key`, or null.
  const Mapped* Lookup(const std::string& key) const {
    if (this->UsesIndex(key)) {
      const Mapped* const* found = this->FindIndexed(key);
      return found == nullptr ? nullptr : *found;
    }
    auto it = this->find(key);
    return it == this->end() ? nullptr : &it->second;
  }
  using Base::IndexView;
};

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
constexpr size_t kRuleTypeCount = 10;

// The name the rule table gives `type` ("DataItemInList", ...); "" for a value outside the enum.
const char* RuleTypeName(RuleType type);

struct Rule {
  RuleType type = RuleType::kTrue;
  std::string dataItem;
  // dataItem compiled once: its id and that of its "Old" item (dataItem + "Old"), kNoItem for
  // names outside the vocabulary (which records keep by name); whether it names a procedure
  // item; the kind of its item, which every test of the rule asks first.
  ItemId item = ItemId::kNoItem;
  ItemId oldItem = ItemId::kNoItem;
  bool procedureItem = false;
  FieldType kind = FieldType::kNone;  // that of `item`
  const ValueList* list = nullptr;    // none when null
  // The index of `list`, kept in the rule so that its many probes do not first fetch the list;
  // set by CompileRuleList, and not valid otherwise (lookups then go through `list`).
  ShortTextIndex<int32_t>::View listIndex;
  int32_t first = 1;  // 1-based, inclusive
  int32_t last = 1;
  int16_t threshold = 0;
};

using RuleList = StoreVector<Rule>;

// Sets the compiled members of `rule` from its dataItem.
void CompileRuleItem(Rule* rule);
// Sets `rule`'s list to `list` (null for none), which must be sealed, with its index.
void CompileRuleList(Rule* rule, const ValueList* list);

struct TriggerEntry {
  std::string result;
  std::string detail;
  const RuleList* rules = nullptr;
};

struct TriggerGroup {
  const RuleList* gateRules = nullptr;
  StoreVector<TriggerEntry> entries;
};

// The groups found for one trigger value, in file order; what RuleEngine::FindTrigger searches.
using TriggerGroupList = StoreVector<TriggerGroup>;

// Trigger value -> its groups.
using TriggerTable = TextMap<TriggerGroupList>;

struct CombinationEntry {
  std::string result;
  const RuleList* rules = nullptr;
};

using CombinationList = StoreVector<CombinationEntry>;
using CombinationIndex = TextMap<CombinationList>;

// A trigger table as a step keeps it: the table with the view of its index, so that a lookup
// probes the index without first fetching the table from wherever the store holds it. It stands
// for the pointer it was made from (null for none) and is valid as long as that is.
class TriggerTableRef {
 public:
  TriggerTableRef() = default;
  // Implicit: the steps take the store's pointers as they are.
  TriggerTableRef(const TriggerTable* table)  // NOLINT(google-explicit-constructor)
      : table_(table), index_(table == nullptr ? Index() : table->IndexView()) {}
  operator const TriggerTable*() const { return table_; }  // NOLINT(google-explicit-constructor)
  // Starts fetching the slot a Find of `value` begins at (for a look-ahead; a hint only).
  void Prefetch(const std::string& value) const {
    if (index_.valid() && ShortTextIndex<const TriggerGroupList*>::IsIndexable(value)) {
      index_.Prefetch(value);
    }
  }

  // The group list of `value`, or null; null for no table.
  const TriggerGroupList* Find(const std::string& value) const {
    if (index_.valid() && ShortTextIndex<const TriggerGroupList*>::IsIndexable(value)) {
      const TriggerGroupList* const* found = index_.Find(value);
      return found == nullptr ? nullptr : *found;
    }
    return table_ == nullptr ? nullptr : table_->Lookup(value);
  }

 private:
  using Index = ShortTextIndex<const TriggerGroupList*>::View;
  const TriggerTable* table_ = nullptr;
  Index index_;
};

// The group list of `value` in `table`, or null. A null table gives null.
const TriggerGroupList* FindGroups(const TriggerTable* table, const std::string& value);
// Every trigger search of the grouping path looks its value up through one of these two, which
// report the lookup to the explanation's sink when one is active (through a call out of line, so
// that the lookup stays small enough to be inlined where it is made).
void ReportTriggerLookup(const TriggerTable* table, const std::string& value,
                         const TriggerGroupList* groups);
inline const TriggerGroupList* FindGroups(const TriggerTableRef& table, const std::string& value) {
  const TriggerGroupList* groups = table.Find(value);
  if (ActiveTraceSink() != nullptr) ReportTriggerLookup(table, value, groups);
  return groups;
}

// The value of `item` in `list`, or null.
inline const int32_t* FindValue(const ValueList* list, const std::string& item) {
  return list == nullptr ? nullptr : list->Lookup(item);
}

inline bool Contains(const ValueList* list, const std::string& item) {
  return list != nullptr && list->Lookup(item) != nullptr;
}

inline bool Contains(const ValidationList* list, const std::string& item) {
  return list != nullptr && list->Holds(item);
}

// The value of `item` in the rule's list, or null; the same pointer as FindValue(rule.list, item).
inline const int32_t* FindValue(const Rule& rule, const std::string& item) {
  if (rule.listIndex.valid() && ShortTextIndex<int32_t>::IsIndexable(item)) {
    return rule.listIndex.Find(item);
  }
  return FindValue(rule.list, item);
}

inline bool Contains(const Rule& rule, const std::string& item) {
  return FindValue(rule, item) != nullptr;
}

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_REFERENCE_DATA_H_
