#include "records/episode.h"

#include <stdexcept>

namespace tkb {

std::string& Episode::Field(std::string_view name) {
  auto it = fields.find(name);
  if (it == fields.end()) it = fields.emplace(std::string(name), std::string()).first;
  return it->second;
}

TextList& Episode::ArrayField(std::string_view name) {
  auto it = arrayFields.find(name);
  if (it == arrayFields.end()) it = arrayFields.emplace(std::string(name), TextList()).first;
  return it->second;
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
  auto it = fields.find(name);
  if (it == fields.end()) fields.emplace(std::string(name), std::string(value));
}

void Episode::SetField(std::string_view name, std::string_view value) {
  Field(name).assign(value.data(), value.size());
}

}  // namespace tkb
