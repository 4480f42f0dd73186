#include "records/episode.h"

#include <stdexcept>
#include <tuple>
#include <utility>

namespace tkb {

namespace {

// The entry of `name` in `map`, created from `args` when absent; one descent of the tree either
// way, since the place where a missing name belongs is the place the search ends at.
template <typename Map, typename... Args>
typename Map::iterator FindOrCreate(Map& map, std::string_view name, bool* created,
                                    Args&&... args) {
  auto it = map.lower_bound(name);
  *created = it == map.end() || map.key_comp()(name, it->first);
  if (*created) {
    it = map.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(name),
                          std::forward_as_tuple(std::forward<Args>(args)...));
  }
  return it;
}

template <typename Map>
auto* FindIn(Map& map, std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string& Episode::Field(std::string_view name) {
  const ItemId id = FindItem(name);
  if (id != ItemId::kNoItem) return Field(id);
  bool created;
  return FindOrCreate(otherTexts_, name, &created)->second;
}

TextList& Episode::ArrayField(std::string_view name) {
  const ItemId id = FindItem(name);
  if (id != ItemId::kNoItem) return ArrayField(id);
  bool created;
  return FindOrCreate(otherLists_, name, &created)->second;
}

const std::string* Episode::FindField(std::string_view name) const {
  const ItemId id = FindItem(name);
  return id != ItemId::kNoItem ? FindField(id) : FindIn(otherTexts_, name);
}

std::string* Episode::FindField(std::string_view name) {
  const ItemId id = FindItem(name);
  return id != ItemId::kNoItem ? FindField(id) : FindIn(otherTexts_, name);
}

const TextList* Episode::FindArrayField(std::string_view name) const {
  const ItemId id = FindItem(name);
  return id != ItemId::kNoItem ? FindArrayField(id) : FindIn(otherLists_, name);
}

TextList* Episode::FindArrayField(std::string_view name) {
  const ItemId id = FindItem(name);
  return id != ItemId::kNoItem ? FindArrayField(id) : FindIn(otherLists_, name);
}

const std::string& Episode::FieldAt(ItemId id) const {
  const std::string* value = FindField(id);
  if (value == nullptr) throw std::out_of_range("absent item");
  return *value;
}

const std::string& Episode::FieldAt(std::string_view name) const {
  const std::string* value = FindField(name);
  if (value == nullptr) throw std::out_of_range("absent item");
  return *value;
}

std::string_view Episode::FieldOrEmpty(std::string_view name) const {
  const std::string* value = FindField(name);
  return value == nullptr ? std::string_view() : std::string_view(*value);
}

void Episode::AddField(std::string_view name, std::string_view value) {
  const ItemId id = FindItem(name);
  if (id != ItemId::kNoItem) return AddField(id, value);
  bool created;
  FindOrCreate(otherTexts_, name, &created, value);
}

void Episode::SetOtherField(std::string_view name, std::string_view value) {
  bool created;
  auto it = FindOrCreate(otherTexts_, name, &created, value);
  if (!created) it->second.assign(value.data(), value.size());
}

FieldMap Episode::Texts() const {
  FieldMap texts = otherTexts_;
  texts_.ForEach([&texts](ItemId id, const std::string& value) {
    texts.emplace(std::string(NameOf(id)), value);
  });
  return texts;
}

ArrayFieldMap Episode::Lists() const {
  ArrayFieldMap lists = otherLists_;
  lists_.ForEach([&lists](ItemId id, const TextList& value) {
    lists.emplace(std::string(NameOf(id)), value);
  });
  return lists;
}

}  // namespace tkb
