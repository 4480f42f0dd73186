#include "plugin/request.h"

namespace tkb {
namespace {

constexpr std::string_view kEpisodesPrefix = "Episodes";

bool IsEpisodesMember(std::string_view name) {
  return name.substr(0, kEpisodesPrefix.size()) == kEpisodesPrefix;
}

// Strings become single items (a later member of the same name wins), arrays append their
// strings to a list item (so two arrays of one name concatenate); everything else is ignored,
// numbers included: data items travel as strings.
void ReadItem(std::string_view name, const rapidjson::Value& value, Episode* record) {
  if (value.IsString()) {
    record->SetField(name, TextOf(value));
  } else if (value.IsArray()) {
    TextList& list = record->ArrayField(name);
    for (const rapidjson::Value& element : value.GetArray()) {
      if (element.IsString()) list.emplace_back(TextOf(element));
    }
  }
}

void ReadEpisode(const rapidjson::Value& object, Episode* episode) {
  for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
    ReadItem(TextOf(member->name), member->value, episode);
  }
}

bool ReadEpisodes(const rapidjson::Value& array, Spell* spell) {
  if (!array.IsArray()) return false;
  spell->episodes.reserve(spell->episodes.size() + array.Size());
  for (const rapidjson::Value& element : array.GetArray()) {
    if (!element.IsObject()) return false;
    spell->episodes.emplace_back();
    ReadEpisode(element, &spell->episodes.back());
  }
  return true;
}

bool ReadSpell(const rapidjson::Value& object, Spell* spell) {
  for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
    std::string_view name = TextOf(member->name);
    if (IsEpisodesMember(name)) {
      if (!ReadEpisodes(member->value, spell)) return false;
    } else {
      ReadItem(name, member->value, spell);
    }
  }
  return true;
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* name) {
  auto member = object.FindMember(name);
  if (member == object.MemberEnd() || !member->value.IsArray()) return nullptr;
  return &member->value;
}

}  // namespace

Request::Request(char* scratch, size_t scratchSize)
    : allocator_(scratch, scratchSize), document_(&allocator_) {}

bool Request::Read(const char* text, Spell* spell) {
  // Iterative parsing keeps the native stack flat however deeply the text nests.
  document_.Parse<rapidjson::kParseIterativeFlag>(text);
  if (document_.HasParseError() || !document_.IsObject()) return false;

  auto group = document_.FindMember("Group");
  if (group == document_.MemberEnd() || !group->value.IsString()) return false;
  auto spellMember = document_.FindMember("Spell");
  if (spellMember == document_.MemberEnd() || !spellMember->value.IsObject()) return false;
  if (!ReadSpell(spellMember->value, spell)) return false;

  group_ = TextOf(group->value);
  extraSpellItems_ = ArrayMember(document_, "ExtraSpellItems");
  extraEpisodeItems_ = ArrayMember(document_, "ExtraEpisodeItems");
  return true;
}

}  // namespace tkb
