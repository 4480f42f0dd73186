// Request reads one grouping request document: it parses the text, fills a Spell with the items
// of "Spell" and of its episodes, and keeps what the response needs from the document (the
// "Group" text and the extra item lists).
//
// The views and pointers a Request hands out point into its parsed document and stay valid until
// the Request is destroyed. The scratch memory given to the constructor holds the document while
// it fits; the caller keeps it alive, and lends it to no one else, for the Request's life.
#ifndef TKBGROUP_PLUGIN_REQUEST_H_
#define TKBGROUP_PLUGIN_REQUEST_H_

#include <rapidjson/document.h>

#include <cstddef>
#include <string_view>

#include "records/episode.h"

namespace tkb {

class Request {
 public:
  Request(char* scratch, size_t scratchSize);
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Parses `text` (NUL-terminated, not null) and fills the empty `spell`. False when the text is
  // not JSON or breaks the expected shape (root not an object; "Group" absent or not a string;
  // "Spell" absent or not an object; an "Episodes"-prefixed member of "Spell" that is not an
  // array of objects): the request is then answered with the empty object, and `spell` holds
  // whatever was read before the fault.
  bool Read(const char* text, Spell* spell);

  // After a successful Read.
  std::string_view group() const { return group_; }
  // The "ExtraSpellItems" / "ExtraEpisodeItems" arrays, or null when absent or not arrays. Their
  // string elements name items; other elements are to be skipped.
  const rapidjson::Value* extraSpellItems() const { return extraSpellItems_; }
  const rapidjson::Value* extraEpisodeItems() const { return extraEpisodeItems_; }

 private:
  rapidjson::MemoryPoolAllocator<> allocator_;
  rapidjson::Document document_;
  std::string_view group_;
  const rapidjson::Value* extraSpellItems_ = nullptr;
  const rapidjson::Value* extraEpisodeItems_ = nullptr;
};

// The text of a JSON string value, NUL bytes included.
inline std::string_view TextOf(const rapidjson::Value& value) {
  return std::string_view(value.GetString(), value.GetStringLength());
}

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_REQUEST_H_
