#include "page_data.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>
#include <vector>

#include "item_labels.h"
#include "page_assets.h"

namespace tkbtool {
namespace {

using StringPairs = std::vector<std::pair<std::string, std::string>>;

// {"name": "text", ...} in the order given.
std::string TextsDocument(const StringPairs& texts) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [name, text] : texts) {
    writer.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
  }
  writer.EndObject();
  return buffer.GetString();
}

bool IsTextList(const rapidjson::Value& value) {
  if (!value.IsArray()) return false;
  for (const auto& element : value.GetArray()) {
    if (!element.IsString()) return false;
  }
  return true;
}

// The episode holds nothing but "Id" and items of the mode, each of its type.
bool FormCanHoldEpisode(const rapidjson::Value& episode, const ModeSchema& mode) {
  if (!episode.IsObject()) return false;
  for (const auto& member : episode.GetObject()) {
    std::string name = member.name.GetString();
    const SchemaField* field = name == "Id" ? nullptr : mode.FindInput(name);
    if (name != "Id" && field == nullptr) return false;
    bool isList = field != nullptr && field->isList;
    if (isList ? !IsTextList(member.value) : !member.value.IsString()) return false;
  }
  return true;
}

// A request of `mode` that the page's form shows whole: what it sends back is the request itself.
bool FormCanHold(const rapidjson::Document& request, const ModeSchema& mode) {
  if (!request.IsObject() || request.MemberCount() != 2) return false;
  auto group = request.FindMember("Group");
  auto spell = request.FindMember("Spell");
  if (group == request.MemberEnd() || !group->value.IsString() ||
      mode.name != group->value.GetString() || spell == request.MemberEnd() ||
      !spell->value.IsObject()) {
    return false;
  }
  auto episodes = spell->value.FindMember("Episodes");
  if (episodes == spell->value.MemberEnd() || !episodes->value.IsArray() ||
      episodes->value.Empty()) {
    return false;
  }
  for (const auto& member : spell->value.GetObject()) {
    std::string name = member.name.GetString();
    if (name != "Episodes" && !(name == "Id" && member.value.IsString())) return false;
  }
  for (const auto& episode : episodes->value.GetArray()) {
    if (!FormCanHoldEpisode(episode, mode)) return false;
  }
  return true;
}

bool GroupsWithSuccess(GroupingService* service, const std::string& request) {
  std::string response;
  if (!service->Group(request, &response)) return false;
  rapidjson::Document answer;
  answer.Parse(response.c_str(), response.size());
  if (answer.HasParseError() || !answer.IsObject()) return false;
  auto success = answer.FindMember("Success");
  return success != answer.MemberEnd() && success->value.IsBool() && success->value.GetBool();
}

// The first line of `file` that makes a sample of `mode`, or "".
std::string FirstSample(const SampleRequestFile& file, const ModeSchema& mode,
                        GroupingService* service) {
  std::string text(file.bytes, file.size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    rapidjson::Document request;
    request.Parse(line.c_str(), line.size());
    if (request.HasParseError() || !FormCanHold(request, mode)) continue;
    if (GroupsWithSuccess(service, line)) return line;
  }
  return "";
}

std::string SamplesDocument(GroupingService* service) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (size_t i = 0; i < kSampleRequestFileCount; ++i) {
    const SampleRequestFile& file = kSampleRequestFiles[i];
    auto mode = service->modes().find(file.mode);
    if (mode == service->modes().end()) continue;
    std::string sample = FirstSample(file, mode->second, service);
    if (sample.empty()) continue;
    writer.Key(file.mode);
    writer.RawValue(sample.c_str(), sample.size(), rapidjson::kObjectType);
  }
  writer.EndObject();
  return buffer.GetString();
}

}  // namespace

void PageData::Load(GroupingService* service) {
  StringPairs labels;
  for (const auto& [item, label] : ItemLabels()) labels.emplace_back(item, label);
  labels_ = TextsDocument(labels);
  const TkbDescriptions& descriptions = service->descriptions();
  tkbDescriptions_ = TextsDocument(StringPairs(descriptions.begin(), descriptions.end()));
  samples_ = SamplesDocument(service);
}

}  // namespace tkbtool
