// ListBuilders builds the value lists of the list table on a few threads, beside the reading of
// the table's rows, which is the larger part of a preparation. Each list is built by one builder
// only, from its runs of rows in the order the file gives them, so a later row of an item
// replaces an earlier one as it would on one thread; each builder seals its own lists. A list
// new to the builders goes to the one given the fewest rows so far, so that they finish
// together.
//
// Use: Add every run of rows in file order, then Finish once. Not copyable; one caller thread.
#ifndef TKBGROUP_REFDATA_LIST_BUILDERS_H_
#define TKBGROUP_REFDATA_LIST_BUILDERS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "refdata/reference_data.h"
#include "refdata/task_thread.h"

namespace tkb {

using ValueListsByName = StoreTextMap<ValueList>;

// Consecutive rows of one list: its items with their values.
struct ListRows {
  // A run is cut at this many rows, so that a long list is not gathered whole before its
  // builder starts on it.
  static constexpr size_t kMaxRows = 1024;
  std::string list;
  std::vector<std::pair<std::string, int32_t>> items;
};

class ListBuilders {
 public:
  ListBuilders() = default;
  ListBuilders(const ListBuilders&) = delete;
  ListBuilders& operator=(const ListBuilders&) = delete;

  // Hands a run to the builder of its list; a run without rows is ignored.
  void Add(ListRows rows);
  // Waits for every run to be built, seals the lists and moves them into *lists (which must not
  // hold any of them yet). Rethrows what a builder threw (memory); *lists is then incomplete.
  void Finish(ValueListsByName* lists);

 private:
  static constexpr size_t kBuilders = 4;
  // A builder's lists, and the one its last run went to: a list's runs mostly come one after
  // another.
  struct Part {
    ValueListsByName lists;
    ValueList* last = nullptr;
    std::string lastName;
  };
  static void Build(Part* part, ListRows* rows);
  // Posts the runs gathered for builder `builder`. Runs go over in batches of some thousands of
  // rows: handing each over wakes the builder, which costs more than building a short list.
  void Post(size_t builder);

  static constexpr size_t kBatchRows = 8192;
  std::vector<ListRows> batches_[kBuilders];
  size_t batchRows_[kBuilders] = {};
  size_t rowsGiven_[kBuilders] = {};
  boost::unordered_map<std::string, size_t, TextHash> builderOf_;  // by list name

  Part parts_[kBuilders];
  TaskThread builders_[kBuilders];  // after parts_: destroyed, and so stopped, before them
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_LIST_BUILDERS_H_
