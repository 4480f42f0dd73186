#include "refdata/reference_data_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <unordered_map>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "records/convert.h"
#include "refdata/data_key.h"
#include "refdata/list_builders.h"
#include "refdata/read_ahead_csv_reader.h"
#include "refdata/task_thread.h"

namespace tkb {
namespace {

const char kRuleListMissingFromLists[] = "InputRules - Rule list missing from list database";
const char kTriggerRuleMissing[] = "ImportTriggers  - Rule missing from table";
const char kCombinationRuleMissing[] = "ImportCombination - Rule missing from table";

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(const std::string& text, const char* name) {
  size_t length = std::strlen(name);
  if (text.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(name[i])) return false;
  }
  return true;
}

bool FindRuleType(const std::string& name, RuleType* type) {
  for (size_t i = 0; i < kRuleTypeCount; ++i) {
    if (EqualsIgnoringAsciiCase(name, RuleTypeName(static_cast<RuleType>(i)))) {
      *type = static_cast<RuleType>(i);
      return true;
    }
  }
  return false;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The fault of a row that names the list or rule list `name`, which the data lacks.
LoadStatus Missing(size_t table, const ReadAheadCsvReader& reader, const std::string& name,
                   const char* message) {
  return LoadStatus::ListMissing(table, reader.rowNumber(), name, message);
}

// Finds or creates the entry of a key, remembering the last one: the rows of a table mostly come
// grouped by their keys, so most rows need no hash lookup. Map nodes never move, so the
// remembered key and value stay valid while the map is only added to.
template <typename Map>
class LastEntry {
 public:
  typename Map::mapped_type& In(Map* map, const std::string& key) {
    if (map != map_ || *key_ != key) {
      auto it = map->find(key);
      if (it == map->end()) it = map->emplace(key, typename Map::mapped_type()).first;
      map_ = map;
      key_ = &it->first;
      value_ = &it->second;
    }
    return *value_;
  }

 private:
  Map* map_ = nullptr;
  const std::string* key_ = nullptr;
  typename Map::mapped_type* value_ = nullptr;
};

}  // namespace

// The value lists that the rule list table names while it is built beside the list table: each
// name stands for an empty list of its own until Resolve finds the list of every name, and ListOf
// then gives the list a stand-in stood for. Not copyable; one thread at a time.
class PendingLists {
 public:
  PendingLists() = default;
  PendingLists(const PendingLists&) = delete;
  PendingLists& operator=(const PendingLists&) = delete;

  // The stand-in of `name`: the same for every call with that name, never null.
  const ValueList* Name(const std::string& name) {
    auto named = standIns_.try_emplace(name, nullptr);
    if (named.second) {
      placeholders_.emplace_back();
      named.first->second = &placeholders_.back();
    }
    return named.first->second;
  }

  // Finds, with `find`, the list of every name; false when some name has none.
  template <typename Find>
  bool Resolve(Find find) {
    lists_.clear();
    for (const auto& named : standIns_) {
      const ValueList* found = find(named.first);
      if (found == nullptr) return false;
      lists_.emplace_back(named.second, found);
    }
    std::sort(lists_.begin(), lists_.end(), ByStandIn);
    return true;
  }

  // The list that `standIn` (a stand-in, or null) stood for, once resolved; null for null.
  const ValueList* ListOf(const ValueList* standIn) const {
    if (standIn == nullptr) return nullptr;
    auto found = std::lower_bound(lists_.begin(), lists_.end(), Found(standIn, nullptr), ByStandIn);
    return found->second;
  }

 private:
  using Found = std::pair<const ValueList*, const ValueList*>;  // a stand-in and its list
  static bool ByStandIn(const Found& a, const Found& b) {
    return std::less<const ValueList*>()(a.first, b.first);
  }

  std::deque<ValueList> placeholders_;  // which do not move
  std::unordered_map<std::string, const ValueList*> standIns_;
  std::vector<Found> lists_;  // by stand-in
};

namespace {

// The columns a rule takes from the rule it follows in the file when its own are empty.
struct InheritedRuleColumns {
  int32_t first = 1;
  int32_t last = 1;
  const ValueList* list = nullptr;
};

// The rows read ahead and handed between the loading threads are freed by now, but the allocator
// keeps that memory (in an arena of each thread): given back, it is neither resident in a
// process that has prepared nor copied, as page table entries, into every worker it forks.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

ReferenceDataStore::ReferenceDataStore() : dataKey_(DefaultDataKey()) {}

LoadStatus ReferenceDataStore::Load(const std::string& folder) {
  LoadStatus statuses[kReferenceTableCount];
  bool undeciphered[kReferenceTableCount] = {};
  const size_t tablesRead = LoadTables(folder, statuses, undeciphered);
  ReturnFreedMemory();
  // The indexes after an abandoned one were not rebuilt (or were, beside it) and may still point
  // into indexes that were; empty them so that nothing in the store refers to released data.
  for (size_t table = tablesRead; table < kReferenceTableCount; ++table) ClearIndex(table);
  undecipheredTable_ = kReferenceTableCount;
  LoadStatus first;
  for (size_t table = 0; table < tablesRead; ++table) {
    if (first.ok()) first = statuses[table];
    if (undeciphered[table] && undecipheredTable_ == kReferenceTableCount) {
      undecipheredTable_ = table;
    }
  }
  if (first.fault() == LoadStatus::kListMissing && undecipheredTable_ != kReferenceTableCount) {
    return LoadStatus::KeyMismatch(undecipheredTable_);
  }
  return first;
}

size_t ReferenceDataStore::LoadTables(const std::string& folder, LoadStatus* statuses,
                                      bool* undeciphered) {
  // The first and the last table refer to no other: they load on a thread of their own beside
  // the others, each of which needs the one before it. The rule list and trigger tables are built
  // beside the value lists too. What they give is taken as if every table had loaded in turn.
  ReadAheadCsvReader readers[kReferenceTableCount];
  bool opened[kReferenceTableCount] = {};
  auto open = [&](size_t table, ReadAheadCsvReader* reader) {
    CsvReadOptions options;
    options.skipFirstLine = TableHasHeaderLine(table);
    return reader->Open(folder + TableFileName(table), dataKey_, options);
  };
  auto load = [&](size_t table) {
    statuses[table] = LoadTable(table, &readers[table], opened[table], &undeciphered[table]);
  };
  TaskThread independent;
  for (size_t table : {kValidationListsTable, kCodeTable}) {
    independent.Post([&, table] {
      opened[table] = open(table, &readers[table]);
      load(table);
    });
  }
  // The others are all opened at once, so that each is read ahead while those before it load.
  for (size_t table = kValidationListsTable + 1; table < kCodeTable; ++table) {
    opened[table] = open(table, &readers[table]);
  }
  // The rule list table names value lists that are still loading: stand-ins until they are.
  // The trigger table then follows it on the same thread, with the rule lists it built, whose
  // rules LinkRules completes later (the trigger table keeps only where each rule list is).
  PendingLists lists;
  TaskThread ruleTables;
  ruleTables.Post([&] {
    statuses[kRuleDefsTable] =
        LoadTable(kRuleDefsTable, &readers[kRuleDefsTable], opened[kRuleDefsTable],
                  &undeciphered[kRuleDefsTable], &lists);
  });
  ruleTables.Post([&] { load(kTriggersTable); });
  // A table loaded again, in turn, from a reader of its own.
  auto loadAgain = [&](size_t table) {
    ReadAheadCsvReader again;
    statuses[table] = LoadTable(table, &again, open(table, &again), &undeciphered[table]);
  };
  size_t tablesRead = kReferenceTableCount;
  bool ruleListsReplaced = false;
  for (size_t table = kValidationListsTable + 1; table < kCodeTable; ++table) {
    if (table == kRuleDefsTable) {
      ruleTables.Finish();
      // A list it names is missing: loaded again, for the row that names it and the rows before
      // it. The trigger table refers to the rule lists replaced, and is loaded again too.
      ruleListsReplaced = !LinkRules(&lists);
      if (ruleListsReplaced) loadAgain(table);
    } else if (table == kTriggersTable) {
      if (ruleListsReplaced) loadAgain(table);
    } else {
      load(table);
    }
    if (statuses[table].fault() == LoadStatus::kListMissing) {
      tablesRead = table + 1;
      break;
    }
  }
  // A load abandoned at the rule list table does not read the trigger table: what was built of it
  // is dropped, as its index is emptied.
  independent.Finish();
  return tablesRead;
}

bool ReferenceDataStore::LinkRules(PendingLists* pending) {
  if (!pending->Resolve([this](const std::string& name) { return FindList(name); })) {
    return false;
  }
  for (auto& named : ruleDefs_) {
    for (Rule& rule : named.second) CompileRuleList(&rule, pending->ListOf(rule.list));
  }
  return true;
}

LoadStatus ReferenceDataStore::LoadTable(size_t table, ReadAheadCsvReader* reader, bool opened,
                                         bool* undeciphered, PendingLists* pending) {
  ClearIndex(table);
  if (!opened) return LoadStatus::OpenFailure(table, reader->openError());
  LoadStatus status = ReadTable(table, reader, pending);
  *undeciphered = !reader->DeciphersToText();
  // A read error ends a table's rows as its end would, so the rows read may be only part of it.
  // Such a table must not load.
  if (status.ok() && reader->ReadFailed()) {
    return LoadStatus::FileUnreadable(table, reader->readError());
  }
  return status;
}

LoadStatus ReferenceDataStore::ReadTable(size_t table, ReadAheadCsvReader* reader,
                                         PendingLists* pending) {
  switch (table) {
    case kValidationListsTable:
      return LoadValidationLists(reader);
    case kListsTable:
      return LoadLists(reader);
    case kRuleDefsTable:
      return LoadRuleDefs(reader, pending);
    case kTriggersTable:
      return LoadTriggers(reader);
    case kCombinationTable:
      return LoadCombinations(reader);
    default:
      return LoadCodes(reader);
  }
}

void ReferenceDataStore::ClearIndex(size_t table) {
  switch (table) {
    case kValidationListsTable:
      validationLists_.clear();
      break;
    case kListsTable:
      lists_.clear();
      break;
    case kRuleDefsTable:
      ruleDefs_.clear();
      break;
    case kTriggersTable:
      triggers_.clear();
      break;
    case kCombinationTable:
      combinations_.clear();
      break;
    default:
      codes_.clear();
      break;
  }
}

LoadStatus ReferenceDataStore::LoadValidationLists(ReadAheadCsvReader* reader) {
  LastEntry<ValidationListIndex> list;
  while (reader->NextRow() == 2) {
    list.In(&validationLists_, reader->Field(0)).insert(reader->Field(1));
  }
  for (auto& entry : validationLists_) entry.second.Seal();
  return LoadStatus();
}

LoadStatus ReferenceDataStore::LoadLists(ReadAheadCsvReader* reader) {
  ListBuilders builders;
  ListRows rows;
  while (reader->NextRow() == 3) {
    if (rows.items.size() == ListRows::kMaxRows || rows.list != reader->Field(0)) {
      builders.Add(std::move(rows));
      rows.list = reader->Field(0);
      rows.items.clear();
    }
    int32_t value;
    if (!ParseStrictDecimal(reader->Field(2), &value)) value = -1;
    rows.items.emplace_back(reader->Field(1), value);
  }
  builders.Add(std::move(rows));
  builders.Finish(&lists_);
  return LoadStatus();
}

LoadStatus ReferenceDataStore::LoadRuleDefs(ReadAheadCsvReader* reader, PendingLists* pending) {
  InheritedRuleColumns previous;
  Rule rule;
  while (reader->NextRow() == 7) {
    const std::string& name = reader->Field(0);
    const std::string& firstText = reader->Field(3);
    const std::string& lastText = reader->Field(4);
    const std::string& thresholdText = reader->Field(5);
    const std::string& listName = reader->Field(6);
    if (name.empty() || !FindRuleType(reader->Field(1), &rule.type)) continue;

    rule.dataItem = reader->Field(2);
    if (rule.dataItem == "Diagnosis" && listName.find("_CC") != std::string::npos) {
      rule.dataItem = "DiagnosisCC";
    } else if (rule.dataItem == "EpiDur" && lastText == "4") {
      rule.dataItem = "EpiDurArray";
    }
    CompileRuleItem(&rule);

    int32_t first = 0, last = 0, threshold = 0;
    bool numbersRead = (firstText.empty() || ParseStrictDecimal(firstText, &first)) &&
                       (lastText.empty() || ParseStrictDecimal(lastText, &last)) &&
                       (thresholdText.empty() || ParseStrictDecimal(thresholdText, &threshold));
    if (numbersRead) {
      rule.first = firstText.empty() ? previous.first : first;
      rule.last = lastText.empty() ? previous.last : last;
      rule.threshold = static_cast<int16_t>(static_cast<uint16_t>(threshold));
    } else {
      rule.first = 1;
      rule.last = 1;
      rule.threshold = 0;
    }

    if (listName.empty() || listName == "Default") {
      CompileRuleList(&rule, previous.list);
    } else {
      CompileRuleList(&rule, pending == nullptr ? FindList(listName) : pending->Name(listName));
      if (rule.list == nullptr) {
        return Missing(kRuleDefsTable, *reader, listName, kRuleListMissingFromLists);
      }
    }
    previous.first = rule.first;
    previous.last = rule.last;
    previous.list = rule.list;

    auto list = ruleDefs_.find(name);
    if (list == ruleDefs_.end()) list = ruleDefs_.emplace(name, RuleList()).first;
    list->second.push_back(rule);
  }
  return LoadStatus();
}

LoadStatus ReferenceDataStore::LoadTriggers(ReadAheadCsvReader* reader) {
  const std::string opcs = "OPCS";
  LastEntry<decltype(triggers_)> firstKeyTables;
  LastEntry<TriggerTablesByItem> table;
  while (reader->NextRow() >= 8) {
    const std::string& firstKey = reader->Field(0);
    const std::string& result = reader->Field(4);
    if (result.empty()) continue;
    const RuleList* rules = FindRuleList(reader->Field(3));
    if (rules == nullptr) {
      return Missing(kTriggersTable, *reader, reader->Field(3), kTriggerRuleMissing);
    }
    const RuleList* gate = FindRuleList(reader->Field(6));
    if (gate == nullptr) {
      return Missing(kTriggersTable, *reader, reader->Field(6), kTriggerRuleMissing);
    }

    const bool combinationAsOpcs = reader->Field(1) == "Combination" &&
                                   (StartsWith(firstKey, "Core") || StartsWith(firstKey, "URad"));
    const std::string& secondKey = combinationAsOpcs ? opcs : reader->Field(1);

    TriggerTablesByItem& byItem = firstKeyTables.In(&triggers_, firstKey);
    TriggerGroupList& groups = table.In(&byItem, secondKey)[reader->Field(2)];
    if (groups.empty() || groups.back().gateRules != gate) {
      groups.emplace_back();
      groups.back().gateRules = gate;
    }
    groups.back().entries.push_back(TriggerEntry{result, reader->Field(7), rules});
  }
  for (auto& byItem : triggers_) {
    for (auto& table : byItem.second) table.second.Seal();
  }
  return LoadStatus();
}

LoadStatus ReferenceDataStore::LoadCombinations(ReadAheadCsvReader* reader) {
  while (reader->NextRow() == 3) {
    const std::string& code = reader->Field(0);
    if (code.empty()) continue;
    const RuleList* rules = FindRuleList(reader->Field(1));
    if (rules == nullptr) {
      return Missing(kCombinationTable, *reader, reader->Field(1), kCombinationRuleMissing);
    }
    combinations_[code].push_back(CombinationEntry{reader->Field(2), rules});
  }
  combinations_.Seal();
  return LoadStatus();
}

LoadStatus ReferenceDataStore::LoadCodes(ReadAheadCsvReader* reader) {
  while (reader->NextRow() == 4) {
    const std::string& code = reader->Field(2);
    if (reader->Field(0) == "TKB6" && StartsWith(code, "UZ")) codes_[code] = reader->Field(3);
  }
  return LoadStatus();
}

std::nullptr_t ReferenceDataStore::Missed(size_t table, const std::string& name,
                                          const std::string& item, const std::string& value) const {
  if (miss_ != nullptr && miss_->table == kReferenceTableCount) {
    *miss_ = LookupMiss{table, name, item, value};
  }
  return nullptr;
}

const ValidationList* ReferenceDataStore::FindValidationList(const std::string& name) const {
  auto it = validationLists_.find(name);
  if (it == validationLists_.end()) return Missed(kValidationListsTable, name);
  return &it->second;
}

const ValueList* ReferenceDataStore::FindList(const std::string& name) const {
  auto it = lists_.find(name);
  if (it == lists_.end()) return Missed(kListsTable, name);
  return &it->second;
}

const RuleList* ReferenceDataStore::FindRuleList(const std::string& name) const {
  auto it = ruleDefs_.find(name);
  if (it == ruleDefs_.end()) return Missed(kRuleDefsTable, name);
  return &it->second;
}

const TriggerTable* ReferenceDataStore::FindTriggerTable(const std::string& firstKey,
                                                         const std::string& secondKey) const {
  auto byItem = triggers_.find(firstKey);
  if (byItem != triggers_.end()) {
    auto table = byItem->second.find(secondKey);
    if (table != byItem->second.end()) return &table->second;
  }
  return Missed(kTriggersTable, firstKey, secondKey);
}

const TriggerGroupList* ReferenceDataStore::FindTriggerGroups(const std::string& firstKey,
                                                              const std::string& secondKey,
                                                              const std::string& value) const {
  const TriggerTable* table = FindTriggerTable(firstKey, secondKey);
  if (table == nullptr) return nullptr;
  if (const TriggerGroupList* groups = FindGroups(table, value)) return groups;
  return Missed(kTriggersTable, firstKey, secondKey, value);
}

const std::string* ReferenceDataStore::FindCodeText(const std::string& code) const {
  auto it = codes_.find(code);
  return it == codes_.end() ? nullptr : &it->second;
}

}  // namespace tkb
