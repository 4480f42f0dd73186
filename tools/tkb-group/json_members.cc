#include "json_members.h"

namespace tkbtool {

std::string StringMember(const rapidjson::Value& object, const char* name, bool* there) {
  auto it = object.FindMember(name);
  if (there != nullptr) *there = it != object.MemberEnd();
  if (it == object.MemberEnd() || !it->value.IsString()) return "";
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::string TextOf(const rapidjson::Value& value) {
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  if (!value.IsArray()) return "";
  std::string joined;
  bool first = true;
  for (const rapidjson::Value& element : value.GetArray()) {
    if (!first) joined.push_back(';');
    first = false;
    joined += TextOf(element);
  }
  return joined;
}

std::string MemberText(const rapidjson::Value& object, const char* name) {
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? std::string() : TextOf(it->value);
}

bool MemberTrue(const rapidjson::Value& object, const char* name) {
  auto it = object.FindMember(name);
  return it != object.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* name) {
  auto it = object.FindMember(name);
  return it != object.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
}

}  // namespace tkbtool
