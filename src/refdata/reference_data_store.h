// ReferenceDataStore loads the six enciphered reference tables of a data folder and serves
// read-only lookups on them. It is filled only by Load (during preparation) and is never changed
// while requests are grouped. Every pointer a lookup returns stays valid until the next Load or
// the store's destruction; whoever keeps one must be initialised again after a Load.
//
// Not copyable: pointers into the store are held by the modes.
#ifndef TKBGROUP_REFDATA_REFERENCE_DATA_STORE_H_
#define TKBGROUP_REFDATA_REFERENCE_DATA_STORE_H_

#include <cstddef>
#include <string>
#include <utility>

#include "refdata/load_status.h"
#include "refdata/reference_data.h"
#include "refdata/reference_tables.h"

namespace tkb {

class PendingLists;
class ReadAheadCsvReader;

class ReferenceDataStore {
 public:
  // The store starts with the library's default data key (a build setting).
  ReferenceDataStore();
  ReferenceDataStore(const ReferenceDataStore&) = delete;
  ReferenceDataStore& operator=(const ReferenceDataStore&) = delete;

  // The key every later Load deciphers with. The key is never written anywhere.
  void SetDataKey(std::string key) { dataKey_ = std::move(key); }

  // Loads the six files, each named by appending its file name to `folder` (no separator is
  // inserted). Every loader runs even after one failed; ok only when all six files opened and
  // were read to their end without a read error. A row that names a list or rule list the data
  // lacks abandons the load at once (kListMissing): the files after it are not read and their
  // indexes are emptied. The status is the first fault, except that one of a table that does
  // not decipher to text comes before a missing list, which is then what the key made of it.
  LoadStatus Load(const std::string& folder);

  // The first table of the last Load that did not decipher to text (see
  // EncryptedCsvReader::DeciphersToText), or kReferenceTableCount. Such a table loads what
  // rows it seems to hold, which a mode may then find lacking.
  size_t UndecipheredTable() const { return undecipheredTable_; }

  // While `miss` is set (null: not), the first FindValidationList, FindList, FindRuleList,
  // FindTriggerTable or FindTriggerGroups that finds nothing is noted in it, and later ones are
  // not: preparation sets it around each mode's Initialise, so that a mode that does not
  // initialise names exactly what it lacked. That holds because a mode only looks up, while it
  // initialises, what it cannot do without, and binds its steps in order, stopping at the first
  // that fails: a table it may do without it first asks about (HasTriggerKey), which notes
  // nothing.
  void NoteMissesIn(LookupMiss* miss) { miss_ = miss; }

  const ValidationListIndex& ValidationLists() const { return validationLists_; }
  const ValidationList* FindValidationList(const std::string& name) const;
  const ValueList* FindList(const std::string& name) const;
  const RuleList* FindRuleList(const std::string& name) const;
  const TriggerTable* FindTriggerTable(const std::string& firstKey,
                                       const std::string& secondKey) const;
  // The same for a table whose trigger item is a record item.
  const TriggerTable* FindTriggerTable(const std::string& firstKey, ItemId triggerItem) const {
    return FindTriggerTable(firstKey, std::string(NameOf(triggerItem)));
  }
  // The groups of the trigger value `value` in the trigger table of `firstKey` and
  // `secondKey`, or null when the table or the value is absent.
  const TriggerGroupList* FindTriggerGroups(const std::string& firstKey,
                                            const std::string& secondKey,
                                            const std::string& value) const;
  // True when some trigger row has `firstKey` as its first key, whatever its trigger item.
  bool HasTriggerKey(const std::string& firstKey) const {
    return triggers_.find(firstKey) != triggers_.end();
  }
  const CombinationIndex& Combinations() const { return combinations_; }
  // Every value list, rule list and trigger table with its name(s), in no particular order: for
  // naming what a grouping met (the explanation), never for grouping.
  template <typename Visit>
  void ForEachList(Visit visit) const {
    for (const auto& named : lists_) visit(named.first, named.second);
  }
  template <typename Visit>
  void ForEachRuleList(Visit visit) const {
    for (const auto& named : ruleDefs_) visit(named.first, named.second);
  }
  template <typename Visit>
  void ForEachTriggerTable(Visit visit) const {
    for (const auto& byKey : triggers_) {
      for (const auto& byItem : byKey.second) visit(byKey.first, byItem.first, byItem.second);
    }
  }
  const std::string* FindCodeText(const std::string& code) const;

 private:
  using TriggerTablesByItem = StoreTextMap<TriggerTable>;

  // The rows of each table, from a reader opened on its file, into its emptied index. A fault
  // of the rows is returned; the reader's own (a read error) is LoadTable's to see.
  LoadStatus LoadValidationLists(ReadAheadCsvReader* reader);
  LoadStatus LoadLists(ReadAheadCsvReader* reader);
  // With `pending`, the value lists the rows name are its stand-ins (LinkRules replaces them);
  // without, the store's own, and a name it lacks ends the table with kListMissing.
  LoadStatus LoadRuleDefs(ReadAheadCsvReader* reader, PendingLists* pending);
  LoadStatus LoadTriggers(ReadAheadCsvReader* reader);
  // Replaces the stand-ins in the rule list table by the value lists of their names, now loaded;
  // false, and the table left as it is, when a name has none.
  bool LinkRules(PendingLists* pending);
  LoadStatus LoadCombinations(ReadAheadCsvReader* reader);
  LoadStatus LoadCodes(ReadAheadCsvReader* reader);
  // Empties the index of `table` (a ReferenceTable) and has its loader read it from `reader`,
  // which `opened` says was opened on its file; *undeciphered tells whether the file did not
  // decipher to text. Different tables may load on different threads at once.
  // `pending`, for the rule list table only, is as for LoadRuleDefs.
  LoadStatus LoadTable(size_t table, ReadAheadCsvReader* reader, bool opened, bool* undeciphered,
                       PendingLists* pending = nullptr);
  LoadStatus ReadTable(size_t table, ReadAheadCsvReader* reader, PendingLists* pending);
  // Loads the tables, setting the status of each table read and whether it did not decipher to
  // text; returns how many were read in turn (all, or those up to an abandoned one).
  size_t LoadTables(const std::string& folder, LoadStatus* statuses, bool* undeciphered);
  void ClearIndex(size_t table);
  // Notes a lookup that found nothing, when misses are noted and none is yet; returns null for
  // the caller.
  std::nullptr_t Missed(size_t table, const std::string& name,
                        const std::string& item = std::string(),
                        const std::string& value = std::string()) const;

  std::string dataKey_;
  size_t undecipheredTable_ = kReferenceTableCount;
  LookupMiss* miss_ = nullptr;
  ValidationListIndex validationLists_;
  StoreTextMap<ValueList> lists_;
  StoreTextMap<RuleList> ruleDefs_;
  StoreTextMap<TriggerTablesByItem> triggers_;
  CombinationIndex combinations_;
  StoreTextMap<std::string> codes_;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_REFERENCE_DATA_STORE_H_
