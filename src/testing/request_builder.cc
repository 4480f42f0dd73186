#include "testing/request_builder.h"

namespace tkb {
namespace {

std::string NameArray(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + JsonText(names[i]);
  return out + "]";
}

}  // namespace

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

JsonRecord& JsonRecord::Set(const std::string& name, const std::string& value) {
  return Put(name, JsonText(value));
}

JsonRecord& JsonRecord::List(const std::string& name, const std::vector<std::string>& values) {
  return Put(name, NameArray(values));
}

JsonRecord& JsonRecord::Remove(const std::string& name) {
  for (auto member = members_.begin(); member != members_.end(); ++member) {
    if (member->first == name) {
      members_.erase(member);
      break;
    }
  }
  return *this;
}

JsonRecord& JsonRecord::Put(const std::string& name, std::string json) {
  for (auto& member : members_) {
    if (member.first == name) {
      member.second = std::move(json);
      return *this;
    }
  }
  members_.emplace_back(name, std::move(json));
  return *this;
}

std::string JsonRecord::Members() const {
  std::string out;
  for (const auto& [name, json] : members_) {
    if (!out.empty()) out += ",";
    out += JsonText(name) + ":" + json;
  }
  return out;
}

JsonRecord Changed(JsonRecord record, const Changes& changes) {
  for (const auto& [name, value] : changes) {
    if (value == nullptr) {
      record.Remove(name);
    } else {
      record.Set(name, value);
    }
  }
  return record;
}

Request& Request::Spell(const JsonRecord& spell) {
  spellMembers_ = spell.Members();
  return *this;
}

Request& Request::Episodes(const std::vector<JsonRecord>& episodes) {
  for (const JsonRecord& episode : episodes) Episode(episode);
  return *this;
}

Request& Request::EpisodeJson(const std::string& object) {
  episodes_.push_back(object);
  return *this;
}

Request& Request::ExtraSpellItems(const std::vector<std::string>& names) {
  extraSpellItems_ = NameArray(names);
  return *this;
}

Request& Request::ExtraEpisodeItems(const std::vector<std::string>& names) {
  extraEpisodeItems_ = NameArray(names);
  return *this;
}

Request& Request::RootJson(const std::string& members) {
  rootMembers_ = members;
  return *this;
}

std::string Request::Text() const {
  std::string out = "{\"Group\":" + JsonText(group_) + ",\"Spell\":{" + spellMembers_ +
                    (spellMembers_.empty() ? "" : ",") + "\"Episodes\":[";
  for (size_t i = 0; i < episodes_.size(); ++i) out += (i ? "," : "") + episodes_[i];
  out += "]}";
  if (!extraSpellItems_.empty()) out += ",\"ExtraSpellItems\":" + extraSpellItems_;
  if (!extraEpisodeItems_.empty()) out += ",\"ExtraEpisodeItems\":" + extraEpisodeItems_;
  if (!rootMembers_.empty()) out += "," + rootMembers_;
  return out + "}";
}

std::string EpisodesRequest(const std::string& group, const std::vector<std::string>& members,
                            const std::vector<std::string>& extraEpisodeItems) {
  Request request(group);
  for (const std::string& episode : members) request.EpisodeJson("{" + episode + "}");
  if (!extraEpisodeItems.empty()) request.ExtraEpisodeItems(extraEpisodeItems);
  return request.Text();
}

std::string With(const std::string& episode, const std::string& members) {
  return episode.substr(0, episode.size() - 1) + "," + members + "}";
}

std::string SpellRequest(const std::string& group, const std::vector<std::string>& episodes,
                         const std::string& rootMembers) {
  Request request(group);
  request.Spell(JsonRecord().Set("Id", "S"));
  for (const std::string& episode : episodes) request.EpisodeJson(episode);
  if (!rootMembers.empty()) request.RootJson(rootMembers);
  return request.Text();
}

}  // namespace tkb
