// Writes the schema document: a fixed header, then for every registered mode (in a fixed order,
// whatever the registry order) its name, description, limits and the items a request may carry
// and a response will carry, with their types and, for input items, their published attributes.
//
// The document depends only on the registry and the constant tables.
#ifndef TKBGROUP_PLUGIN_SCHEMA_WRITER_H_
#define TKBGROUP_PLUGIN_SCHEMA_WRITER_H_

#include "plugin/json_writer.h"
#include "plugin/mode_processor.h"

namespace tkb {

void WriteSchema(const ModeRegistry& registry, JsonWriter* writer);

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_SCHEMA_WRITER_H_
