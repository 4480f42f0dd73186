#include "testing/response_reader.h"

#include <utility>

namespace tkb {
namespace {

bool BoolOf(const rapidjson::Value* object, const char* name) {
  if (object == nullptr) return false;
  auto member = object->FindMember(name);
  return member != object->MemberEnd() && member->value.IsBool() && member->value.GetBool();
}

std::string Render(const rapidjson::Value& value) {
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (!value.IsArray()) return kNotText;
  std::string out = "[";
  for (rapidjson::SizeType i = 0; i < value.Size(); ++i) out += (i ? "," : "") + Render(value[i]);
  return out + "]";
}

std::string ItemOf(const rapidjson::Value* object, const char* name) {
  if (object == nullptr) return kNoRecord;
  auto member = object->FindMember(name);
  return member == object->MemberEnd() ? kAbsent : Render(member->value);
}

std::vector<std::string> ErrorsOf(const rapidjson::Value* object) {
  if (object == nullptr) return {kNoRecord};
  std::vector<std::string> errors;
  auto list = object->FindMember("Errors");
  if (list == object->MemberEnd() || !list->value.IsArray()) return errors;
  for (const rapidjson::Value& error : list->value.GetArray()) {
    if (!error.IsObject()) {
      errors.push_back(kNotText);
      continue;
    }
    std::string text = ItemOf(&error, "Field") + "|" + ItemOf(&error, "Message") + "|" +
                       ItemOf(&error, "Value") + "|" + ItemOf(&error, "Index");
    if (error.HasMember("Section")) text += "|" + ItemOf(&error, "Section");
    errors.push_back(text);
  }
  return errors;
}

}  // namespace

Response::Response(std::string text) : text_(std::move(text)) {
  document_.Parse(text_.data(), text_.size());
}

bool Response::parsed() const { return !document_.HasParseError() && document_.IsObject(); }

const rapidjson::Value* Response::Root() const { return parsed() ? &document_ : nullptr; }

const rapidjson::Value* Response::Episode(size_t i) const {
  const rapidjson::Value* root = Root();
  if (root == nullptr) return nullptr;
  auto episodes = root->FindMember("Episodes");
  if (episodes == root->MemberEnd() || !episodes->value.IsArray() || i >= episodes->value.Size()) {
    return nullptr;
  }
  const rapidjson::Value& episode = episodes->value[static_cast<rapidjson::SizeType>(i)];
  return episode.IsObject() ? &episode : nullptr;
}

bool Response::Success() const { return BoolOf(Root(), "Success"); }

std::string Response::Item(const char* name) const {
  return parsed() ? ItemOf(Root(), name) : kNoRecord;
}

std::vector<std::string> Response::Errors() const { return ErrorsOf(Root()); }

size_t Response::EpisodeCount() const {
  const rapidjson::Value* root = Root();
  if (root == nullptr) return 0;
  auto episodes = root->FindMember("Episodes");
  if (episodes == root->MemberEnd() || !episodes->value.IsArray()) return 0;
  return episodes->value.Size();
}

bool Response::EpisodeSuccess(size_t i) const { return BoolOf(Episode(i), "Success"); }

std::string Response::EpisodeItem(size_t i, const char* name) const {
  return ItemOf(Episode(i), name);
}

std::vector<std::string> Response::EpisodeErrors(size_t i) const { return ErrorsOf(Episode(i)); }

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "; " : "") + texts[i];
  return out;
}

std::string HiddenSpellResponse(bool success, const std::vector<std::string>& episodes) {
  std::string out = std::string("{\"Success\":") + (success ? "true" : "false") + ",\"Episodes\":[";
  for (size_t i = 0; i < episodes.size(); ++i) out += (i ? "," : "") + episodes[i];
  return out + "]}";
}

}  // namespace tkb
