// Episode and Spell: the records of one grouping request. The request parser fills them, the
// mode processors read and extend them, and the response writer writes them out. Every value is
// text. A record holds two kinds of item, each kind keyed by item name: single texts and lists of
// texts (one name may have one of each; the field type table, field_types.h, says which one a
// response writes). Items of the vocabulary (item_vocabulary.h) are held in slots by their id;
// other names, which a request may carry and rules or extra item lists may name, by name.
//
// Every item can be named by its id (the fast way, used by the library's own code) or by its name
// (resolved through the vocabulary); both reach the same item. Three ways of reading an item are
// used, and callers choose deliberately:
//   - indexed access (Field, ArrayField): creates the item empty when absent; a created item is
//     written in the response if it is an output item;
//   - lookup (FindField, FindArrayField): never creates; null when absent;
//   - strict access (FieldAt): throws std::out_of_range when absent.
// A reference to an item stays valid while the record lives, whatever is added to it.
//
// Records are plain values owned by one request; nothing keeps a reference to them after the
// call that created them returns.
#ifndef TKBGROUP_RECORDS_EPISODE_H_
#define TKBGROUP_RECORDS_EPISODE_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/grouping_error.h"
#include "records/item_slots.h"
#include "records/item_vocabulary.h"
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

  // Indexed access: the item, created empty when absent.
  std::string& Field(ItemId id) {
    bool created;
    return texts_.Get(id, &created);
  }
  TextList& ArrayField(ItemId id) {
    bool created;
    return lists_.Get(id, &created);
  }
  std::string& Field(std::string_view name);
  TextList& ArrayField(std::string_view name);

  // Lookup: the item or null; never creates.
  const std::string* FindField(ItemId id) const { return texts_.Find(id); }
  std::string* FindField(ItemId id) { return texts_.Find(id); }
  const TextList* FindArrayField(ItemId id) const { return lists_.Find(id); }
  TextList* FindArrayField(ItemId id) { return lists_.Find(id); }
  const std::string* FindField(std::string_view name) const;
  std::string* FindField(std::string_view name);
  const TextList* FindArrayField(std::string_view name) const;
  TextList* FindArrayField(std::string_view name);

  // Strict access: throws std::out_of_range when absent.
  const std::string& FieldAt(ItemId id) const;
  const std::string& FieldAt(std::string_view name) const;

  // The text of an item, or "" when absent; never creates.
  std::string_view FieldOrEmpty(ItemId id) const {
    const std::string* value = FindField(id);
    return value == nullptr ? std::string_view() : std::string_view(*value);
  }
  std::string_view FieldOrEmpty(std::string_view name) const;

  // Add leaves an existing value unchanged; Set overwrites. A created text is empty, so it takes
  // an append, a few instructions, rather than assign's general replacement (which allows for a
  // value inside the text itself): a request sets some fifteen texts per record.
  void AddField(ItemId id, std::string_view value) {
    bool created;
    std::string& text = texts_.Get(id, &created);
    if (created) text.append(value.data(), value.size());
  }
  void SetField(ItemId id, std::string_view value) {
    bool created;
    std::string& text = texts_.Get(id, &created);
    if (created) {
      text.append(value.data(), value.size());
    } else {
      text.assign(value.data(), value.size());
    }
  }
  void AddField(std::string_view name, std::string_view value);
  // In line: the request parser sets each text it reads by name.
  void SetField(std::string_view name, std::string_view value) {
    const ItemId id = FindItem(name);
    if (id != ItemId::kNoItem) return SetField(id, value);
    SetOtherField(name, value);
  }

  void AddError(GroupingError error) { errors.push_back(std::move(error)); }

  // Every single text and every list the record holds, by name: for tests and diagnostics.
  FieldMap Texts() const;
  ArrayFieldMap Lists() const;

 private:
  void SetOtherField(std::string_view name, std::string_view value);

  ItemSlots<std::string> texts_;
  ItemSlots<TextList> lists_;
  FieldMap otherTexts_;  // names outside the vocabulary
  ArrayFieldMap otherLists_;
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
