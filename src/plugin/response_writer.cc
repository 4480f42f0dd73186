#include "plugin/response_writer.h"

#include <cstring>
#include <string_view>

#include "plugin/request.h"
#include "records/field_types.h"
#include "records/item_vocabulary.h"

namespace tkb {
namespace {

// What WriteItem needs of an item, by id: its key made once from the vocabulary's names (plain
// identifiers, nothing to escape) and its kind; the entry past the last id is kNoItem's.
struct ItemOutput {
  JsonKey key;
  FieldType kind;
};
#define TKB_ITEM_OUTPUT(name, kind) {JsonKey("\"" #name "\":"), FieldType::kind},
constexpr ItemOutput kItemOutputs[] = {
    TKB_ITEM_VOCABULARY(TKB_ITEM_OUTPUT){JsonKey(""), FieldType::kNone}};
#undef TKB_ITEM_OUTPUT
static_assert(sizeof kItemOutputs / sizeof kItemOutputs[0] == kItemCount + 1, "one per id");

constexpr JsonKey kSuccessKey("\"Success\":");
constexpr JsonKey kEpisodesKey("\"Episodes\":");

void WriteError(const GroupingError& error, ErrorSection listSection, JsonWriter* writer) {
  writer->StartObject();
  writer->Member("Field", error.field);
  if (error.message == kBackwardsCompatibility) {
    // A free-text error carries its message in `value`.
    writer->Member("Message", error.value);
    writer->Member("Value", "");
    writer->Member("Index", "");
  } else {
    writer->Member("Message", MessageText(error.message));
    writer->Member("Value", error.value);
    writer->Member("Index", error.index);
  }
  std::string_view section = SectionName(error.section);
  if (!section.empty() && section != SectionName(listSection)) writer->Member("Section", section);
  writer->EndObject();
}

void WriteErrors(const std::vector<GroupingError>& errors, ErrorSection listSection,
                 JsonWriter* writer) {
  if (errors.empty()) return;
  writer->Key("Errors");
  writer->StartArray();
  for (const GroupingError& error : errors) WriteError(error, listSection, writer);
  writer->EndArray();
}

void WriteList(JsonKey key, const TextList& list, JsonWriter* writer) {
  writer->Key(key);
  writer->StartArray();
  for (const std::string& text : list) writer->String(text);
  writer->EndArray();
}

// Inline, as the body of the item loops; most items are texts, and the rarer lists go out of line.
inline void WriteItem(const Episode& record, ItemId id, JsonWriter* writer) {
  // Past the count limit nothing reaches the host; stopping here keeps a request that names a
  // long list a million times (allowed: names are not deduplicated) from writing for hours.
  if (writer->full()) return;
  const ItemOutput& output = kItemOutputs[IndexOf(id)];
  if (output.kind == FieldType::kString) {
    if (const std::string* text = record.FindField(id)) writer->Member(output.key, *text);
  } else if (output.kind == FieldType::kStringArray) {
    if (const TextList* list = record.FindArrayField(id)) WriteList(output.key, *list, writer);
  }
}

// Names outside the vocabulary are never written: the field type table does not know them. Kept
// out of line so that the spell and its episodes share one loop with WriteItem inlined in it (left
// to itself, the compiler inlines this into both callers and WriteItem into only one of them).
[[gnu::noinline]] void WriteItems(const Episode& record, const FieldList* names,
                                  const ItemIdList* ids, JsonWriter* writer) {
  if (ids != nullptr) {
    for (ItemId id : *ids) WriteItem(record, id, writer);
  } else {
    for (const std::string& name : *names) WriteItem(record, FindItem(name), writer);
  }
}

void WriteExtraItems(const Episode& record, const ItemNames* names, JsonWriter* writer) {
  if (names == nullptr) return;
  for (std::string_view name : *names) WriteItem(record, FindItem(name), writer);
}

void WriteSpellItems(const Spell& spell, const ResponseItems& items, JsonWriter* writer) {
  if (items.spellItems == nullptr || spell.reportingEpisode == nullptr) return;
  // The spell's own "Id", whichever record reports the spell.
  WriteItem(spell, ItemId::kId, writer);
  WriteItems(*spell.reportingEpisode, items.spellItems, items.spellIds, writer);
  WriteExtraItems(*spell.reportingEpisode, items.extraSpellItems, writer);
}

void WriteEpisode(const Episode& episode, const ResponseItems* items, JsonWriter* writer) {
  writer->StartObject();
  WriteItem(episode, ItemId::kId, writer);
  writer->BoolMember(kSuccessKey, episode.success);
  WriteErrors(episode.errors, ErrorSection::kEpisode, writer);
  if (items != nullptr && items->episodeItems != nullptr) {
    WriteItems(episode, items->episodeItems, items->episodeIds, writer);
    WriteExtraItems(episode, items->extraEpisodeItems, writer);
  }
  writer->EndObject();
}

}  // namespace

void WriteResponse(const Spell& spell, const ResponseItems* items, JsonWriter* writer) {
  writer->StartObject();
  writer->BoolMember(kSuccessKey, spell.success);
  WriteErrors(spell.errors, ErrorSection::kSpell, writer);
  if (items != nullptr) WriteSpellItems(spell, *items, writer);
  writer->Key(kEpisodesKey);
  writer->StartArray();
  for (const Episode& episode : spell.episodes) WriteEpisode(episode, items, writer);
  writer->EndArray();
  writer->EndObject();
}

uint32_t WriteEmptyResponse(char* response, uint32_t responseSize) {
  if (response == nullptr || responseSize < kMinimumResponseSize) return 0;
  std::memcpy(response, "{}", 3);
  return 3;
}

}  // namespace tkb
