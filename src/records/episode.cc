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

}  // namespace

std::string& Episode::Field(std::string_view name) {
  bool created;
  return FindOrCreate(fields, name, &created)->second;
}

TextList& Episode::ArrayField(std::string_view name) {
  bool created;
  return FindOrCreate(arrayFields, name, &created)->second;
}

const std::string* Episode::FindField(std::string_view name) const {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

std::string* Episode::FindField(std::string_view name) {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

const TextList* Episode::FindArrayField(std::string_view name) const {
  auto it = arrayFields.find(name);
  return it == arrayFields.end() ? nullptr : &it->second;
}

TextList* Episode::FindArrayField(std::string_view name) {
  auto it = arrayFields.find(name);
  return it == arrayFields.end() ? nullptr : &it->second;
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
  bool created;
  FindOrCreate(fields, name, &created, value);
}

void Episode::SetField(std::string_view name, std::string_view value) {
  bool created;
  auto it = FindOrCreate(fields, name, &created, value);
  if (!created) it->second.assign(value.data(), value.size());
}

}  // namespace tkb
