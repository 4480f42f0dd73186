// Request reads one grouping request document: it parses the text and fills a Spell with the
// items of "Spell" and of its episodes as the parser meets them (no document tree is built),
// and keeps what the response needs (the "Group" text and the extra item lists).
//
// The text is parsed in place in a copy, so the views a Request hands out point into that copy
// and stay valid until the Request is destroyed. The scratch memory given to the constructor
// (at least 1024 bytes, aligned as new[] aligns) holds the copy and the parser's stack while they
// fit; the caller keeps it alive, and lends it to no one else, for the Request's life.
#ifndef TKBGROUP_PLUGIN_REQUEST_H_
#define TKBGROUP_PLUGIN_REQUEST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/episode.h"

namespace tkb {

// The names of an "ExtraSpellItems" or "ExtraEpisodeItems" array: its string elements, in order
// (other elements are skipped).
using ItemNames = std::vector<std::string_view>;

class Request {
 public:
  Request(char* scratch, size_t scratchSize);
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Parses `text` (NUL-terminated, not null) and fills the empty `spell`. False when the text is
  // not JSON or breaks the expected shape (root not an object; "Group" absent or not a string;
  // "Spell" absent or not an object; an "Episodes"-prefixed member of "Spell" that is not an
  // array of objects): the request is then answered with the empty object, and `spell` holds
  // whatever was read before the fault. When a root member occurs more than once, the first
  // occurrence is the one read.
  bool Read(const char* text, Spell* spell);

  // After a successful Read.
  std::string_view group() const { return group_; }
  // The "ExtraSpellItems" / "ExtraEpisodeItems" names, or null when the member is absent or not
  // an array.
  const ItemNames* extraSpellItems() const {
    return hasExtraSpellItems_ ? &extraSpellItems_ : nullptr;
  }
  const ItemNames* extraEpisodeItems() const {
    return hasExtraEpisodeItems_ ? &extraEpisodeItems_ : nullptr;
  }

 private:
  class SpellReader;

  // Parses a copy of `text` (`size` bytes with its NUL) into `spell`; *tooDeep tells whether the
  // parse stopped at a container nested deeper than `maxNesting`, with `spell` part filled.
  template <unsigned kFlags>
  bool Parse(const char* text, size_t size, size_t maxNesting, Spell* spell, bool* tooDeep);
  // Undoes a parse: this Request and `spell` as before it.
  void Forget(Spell* spell);

  char* const scratch_;
  const size_t scratchSize_;
  std::string ownCopy_;  // the copy of a text too large for the scratch memory
  std::string_view group_;
  ItemNames extraSpellItems_;
  ItemNames extraEpisodeItems_;
  bool hasExtraSpellItems_ = false;
  bool hasExtraEpisodeItems_ = false;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_REQUEST_H_
