// Writes the grouping response: the spell's "Success" and "Errors", its output items, then one
// object per episode with its "Id", "Success", "Errors" and output items. Errors are rendered
// with the catalogue text of their message; an item is written only when the field type table
// knows it and the record holds it, as a string or an array of strings by its type.
#ifndef TKBGROUP_PLUGIN_RESPONSE_WRITER_H_
#define TKBGROUP_PLUGIN_RESPONSE_WRITER_H_

#include <cstdint>

#include "plugin/json_writer.h"
#include "plugin/mode_processor.h"
#include "plugin/request.h"
#include "records/episode.h"

namespace tkb {

// Responses need at least this many bytes of buffer; a smaller buffer is not written at all.
constexpr uint32_t kMinimumResponseSize = 256;

// The items a response writes once dispatch has succeeded. Any pointer may be null: nothing of
// that kind is then written. The extra lists are the names the request's extra item arrays held.
struct ResponseItems {
  const FieldList* spellItems = nullptr;
  const FieldList* episodeItems = nullptr;
  // The two lists compiled to ids; when present they are written instead of the names.
  const ItemIdList* spellIds = nullptr;
  const ItemIdList* episodeIds = nullptr;
  const ItemNames* extraSpellItems = nullptr;
  const ItemNames* extraEpisodeItems = nullptr;
};

// Writes the whole response object. `items` is null when dispatch failed (unknown mode or a
// failed Process): only flags, errors and the episodes' "Id" are written then.
void WriteResponse(const Spell& spell, const ResponseItems* items, JsonWriter* writer);

// The empty-object answer ("{}", count 3) written directly into the host's buffer; 0 and nothing
// written when the buffer is null or smaller than kMinimumResponseSize.
uint32_t WriteEmptyResponse(char* response, uint32_t responseSize);

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_RESPONSE_WRITER_H_
