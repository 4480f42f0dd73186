// The one builder of grouping requests for tests: JsonRecord holds the items of a spell or an
// episode, Request puts a group, a spell, its episodes and the extra item lists together into the
// request text that CS_Process reads.
//
// Names and texts are escaped, so any text travels as itself. Tests that need a request no record
// can express (duplicate members, numbers where texts belong, deep nesting) give an episode or
// root members as raw JSON text instead, which is written unchanged.
#ifndef TKBGROUP_TESTING_REQUEST_BUILDER_H_
#define TKBGROUP_TESTING_REQUEST_BUILDER_H_

#include <string>
#include <utility>
#include <vector>

namespace tkb {

// `text` as a JSON string, quotes included.
std::string JsonText(const std::string& text);

// The items of one spell or episode object, in the order they were first set; setting an item
// again replaces its value in place.
class JsonRecord {
 public:
  JsonRecord& Set(const std::string& name, const std::string& value);
  JsonRecord& List(const std::string& name, const std::vector<std::string>& values);
  JsonRecord& Remove(const std::string& name);

  // The members as JSON, without the braces.
  std::string Members() const;
  // The members as a JSON object.
  std::string Object() const { return "{" + Members() + "}"; }

 private:
  JsonRecord& Put(const std::string& name, std::string json);

  std::vector<std::pair<std::string, std::string>> members_;  // name, value as JSON
};

// Item changes on a record; a null value removes the item.
using Changes = std::vector<std::pair<std::string, const char*>>;
JsonRecord Changed(JsonRecord record, const Changes& changes);

// A request of one group. Members are written in the order "Group", "Spell" (the spell's items,
// then "Episodes"), "ExtraSpellItems" and "ExtraEpisodeItems" when given, then the raw root
// members.
class Request {
 public:
  explicit Request(std::string group) : group_(std::move(group)) {}

  Request& Spell(const JsonRecord& spell);
  Request& Episode(const JsonRecord& episode) { return EpisodeJson(episode.Object()); }
  Request& Episodes(const std::vector<JsonRecord>& episodes);
  // An episode given as the text of a JSON object (or anything else), written as it is.
  Request& EpisodeJson(const std::string& object);
  Request& ExtraSpellItems(const std::vector<std::string>& names);
  Request& ExtraEpisodeItems(const std::vector<std::string>& names);
  // Members of the root object given as JSON text, written after all the others.
  Request& RootJson(const std::string& members);

  std::string Text() const;

 private:
  std::string group_;
  std::string spellMembers_;
  std::vector<std::string> episodes_;
  std::string extraSpellItems_;    // the JSON array, or "" when not given
  std::string extraEpisodeItems_;  // the JSON array, or "" when not given
  std::string rootMembers_;
};

// A request of `group` whose episodes have the members given (JSON member texts without the
// braces), asking for `extraEpisodeItems`: the shape the one-record modes' tests use.
std::string EpisodesRequest(const std::string& group, const std::vector<std::string>& members,
                            const std::vector<std::string>& extraEpisodeItems = {});

// `episode` (the text of a JSON object) with `members` (JSON member texts, comma-separated) added
// at its end: a text member then overrides one of the same name before it, a list adds to it.
std::string With(const std::string& episode, const std::string& members);

// A request of `group` for the spell "S" whose episodes are the JSON texts given, followed by
// `rootMembers` (JSON member texts), all written as they are: requests no record can express.
std::string SpellRequest(const std::string& group, const std::vector<std::string>& episodes,
                         const std::string& rootMembers = "");

}  // namespace tkb

#endif  // TKBGROUP_TESTING_REQUEST_BUILDER_H_
