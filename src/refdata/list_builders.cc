#include "refdata/list_builders.h"

namespace tkb {

void ListBuilders::Add(ListRows rows) {
  if (rows.items.empty()) return;
  auto known = builderOf_.try_emplace(rows.list, 0);
  if (known.second) {
    for (size_t i = 1; i < kBuilders; ++i) {
      if (rowsGiven_[i] < rowsGiven_[known.first->second]) known.first->second = i;
    }
  }
  const size_t builder = known.first->second;
  rowsGiven_[builder] += rows.items.size();
  batchRows_[builder] += rows.items.size();
  batches_[builder].push_back(std::move(rows));
  if (batchRows_[builder] >= kBatchRows) Post(builder);
}

void ListBuilders::Post(size_t builder) {
  Part* part = &parts_[builder];
  builders_[builder].Post([part, batch = std::move(batches_[builder])]() mutable {
    for (ListRows& rows : batch) Build(part, &rows);
  });
  batches_[builder].clear();
  batchRows_[builder] = 0;
}

void ListBuilders::Build(Part* part, ListRows* rows) {
  if (part->last == nullptr || part->lastName != rows->list) {
    auto it = part->lists.find(rows->list);
    if (it == part->lists.end()) it = part->lists.emplace(rows->list, ValueList()).first;
    part->last = &it->second;
    part->lastName = rows->list;
  }
  for (auto& item : rows->items) (*part->last)[std::move(item.first)] = item.second;
}

void ListBuilders::Finish(ValueListsByName* lists) {
  size_t count = 0;
  for (size_t i = 0; i < kBuilders; ++i) {
    Post(i);
    Part* part = &parts_[i];
    builders_[i].Post([part] {
      for (auto& entry : part->lists) entry.second.Seal();
    });
  }
  for (size_t i = 0; i < kBuilders; ++i) {
    builders_[i].Finish();
    count += parts_[i].lists.size();
  }
  lists->reserve(lists->size() + count);
  for (Part& part : parts_) {
    for (auto& entry : part.lists) lists->emplace(entry.first, std::move(entry.second));
  }
}

}  // namespace tkb
