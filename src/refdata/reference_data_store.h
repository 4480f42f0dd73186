// ReferenceDataStore loads the six enciphered reference tables of a data folder and serves
// read-only lookups on them. It is filled only by Load (during preparation) and is never changed
// while requests are grouped. Every pointer a lookup returns stays valid until the next Load or
// the store's destruction; whoever keeps one must be initialised again after a Load.
//
// Not copyable: pointers into the store are held by the modes.
#ifndef TKBGROUP_REFDATA_REFERENCE_DATA_STORE_H_
#define TKBGROUP_REFDATA_REFERENCE_DATA_STORE_H_

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "refdata/reference_data.h"

namespace tkb {

// Thrown by Load when a table names a list or rule list that the data lacks; what() is the
// message. Load does not return normally in that case; the caller (preparation) turns it into a
// failed preparation.
class AbandonedLoad : public std::exception {
 public:
  explicit AbandonedLoad(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

class ReferenceDataStore {
 public:
  // The file names, in loading order.
  static constexpr const char* kValidationListsFile = "ValidationLists.csv.enc";
  static constexpr const char* kListsFile = "Lists.csv.enc";
  static constexpr const char* kRuleDefsFile = "RuleDefs.csv.enc";
  static constexpr const char* kTriggersFile = "TriggerAndRulesToTkb.csv.enc";
  static constexpr const char* kCombinationFile = "Combination.csv.enc";
  static constexpr const char* kCodeFile = "Code.csv.enc";

  // The store starts with the library's default data key (a build setting).
  ReferenceDataStore();
  ReferenceDataStore(const ReferenceDataStore&) = delete;
  ReferenceDataStore& operator=(const ReferenceDataStore&) = delete;

  // The key every later Load deciphers with. The key is never written anywhere.
  void SetDataKey(std::string key) { dataKey_ = std::move(key); }

  // Loads the six files, each named by appending its file name to `folder` (no separator is
  // inserted). Every loader runs even after one failed; true only when all six files opened and
  // were read to their end without a read error.
  // Throws AbandonedLoad (see above); the indexes of the files not yet read are then empty.
  bool Load(const std::string& folder);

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
  const CombinationList* FindCombinations(const std::string& code) const;
  const std::string* FindCodeText(const std::string& code) const;

 private:
  using TriggerTablesByItem = boost::unordered_map<std::string, TriggerTable, TextHash>;

  bool LoadValidationLists(const std::string& path);
  bool LoadLists(const std::string& path);
  bool LoadRuleDefs(const std::string& path);
  bool LoadTriggers(const std::string& path);
  bool LoadCombinations(const std::string& path);
  bool LoadCodes(const std::string& path);
  // The loader, and the emptying, of the table at `table` in loading order (0 to 5).
  static constexpr size_t kTableCount = 6;
  bool LoadTable(size_t table, const std::string& path);
  void ClearIndex(size_t table);

  std::string dataKey_;
  ValidationListIndex validationLists_;
  boost::unordered_map<std::string, ValueList, TextHash> lists_;
  boost::unordered_map<std::string, RuleList, TextHash> ruleDefs_;
  boost::unordered_map<std::string, TriggerTablesByItem, TextHash> triggers_;
  CombinationIndex combinations_;
  boost::unordered_map<std::string, std::string, TextHash> codes_;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_REFERENCE_DATA_STORE_H_
