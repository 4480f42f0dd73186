// Episode and Spell: the records of one grouping request. The request parser fills them, the
// mode processors read and extend them, and the response writer writes them out. Every value is
// text; single-valued items live in `fields`, list items in `arrayFields` (see field_types.h).
//
// Three ways of reading an item are used, and callers choose deliberately:
//   - indexed access (Field, ArrayField): creates the item empty when absent; a created item is
//     written in the response if it is an output item;
//   - lookup (FindField, FindArrayField): never creates; null when absent;
//   - strict access (FieldAt): throws std::out_of_range when absent.
//
// Records are plain values owned by one request; nothing keeps a reference to them after the
// call that created them returns.
#ifndef TKBGROUP_RECORDS_EPISODE_H_
#define TKBGROUP_RECORDS_EPISODE_H_

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/grouping_error.h"
#include "records/node_pool.h"

namespace tkb {

// The order of item names: byte by byte as unsigned bytes, a name that is a prefix of another
// first (the order of std::string). The bytes are compared in line because names are short and
// a call to memcmp at every tree node costs more than the comparison. Transparent, so lookups by
// string_view build no std::string.
struct NameOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
      if (a[i] != b[i]) {
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
      }
    }
    return a.size() < b.size();
  }
};

using FieldMap = std::map<std::string, std::string, NameOrder,
                          NodePoolAllocator<std::pair<const std::string, std::string>>>;
using TextList = std::vector<std::string>;
using ArrayFieldMap = std::map<std::string, TextList, NameOrder,
                               NodePoolAllocator<std::pair<const std::string, TextList>>>;

struct Episode {
  bool success = false;
  std::vector<GroupingError> errors;
  FieldMap fields;
  ArrayFieldMap arrayFields;

  // Indexed access: the item, created empty when absent.
  std::string& Field(std::string_view name);
  TextList& ArrayField(std::string_view name);

  // Lookup: the item or null; never creates.
  const std::string* FindField(std::string_view name) const;
  std::string* FindField(std::string_view name);
  const TextList* FindArrayField(std::string_view name) const;
  TextList* FindArrayField(std::string_view name);

  // Strict access: throws std::out_of_range when absent.
  const std::string& FieldAt(std::string_view name) const;

  // The text of an item, or "" when absent; never creates.
  std::string_view FieldOrEmpty(std::string_view name) const;

  // Add leaves an existing value unchanged; Set overwrites.
  void AddField(std::string_view name, std::string_view value);
  void SetField(std::string_view name, std::string_view value);

  void AddError(GroupingError error) { errors.push_back(std::move(error)); }
};

// A spell: its own record (the Episode part) plus its episodes. `reportingEpisode` designates the
// record whose items are written as the spell's output items: the spell itself unless a mode
// points it at one of `episodes`. `procedureEpisodes` refers into `episodes`; both stay valid
// because the episode list is not resized once the request has been parsed.
//
// Copying is disabled: the references would point into the original.
struct Spell : Episode {
  Spell() = default;
  Spell(const Spell&) = delete;
  Spell& operator=(const Spell&) = delete;

  Episode* reportingEpisode = this;
  std::vector<Episode> episodes;
  std::vector<Episode*> procedureEpisodes;
};

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_EPISODE_H_
