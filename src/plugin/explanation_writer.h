// Writes the explanation document of one explaining call (README, "The explanation document")
// from its finished Trace, naming the store's records through `names`. Must run within the call
// that made the trace: the trace points into the store and the request's records were copied
// only where later steps could change them.
#ifndef TKBGROUP_PLUGIN_EXPLANATION_WRITER_H_
#define TKBGROUP_PLUGIN_EXPLANATION_WRITER_H_

#include "explain/reference_names.h"
#include "explain/trace.h"
#include "plugin/json_writer.h"

namespace tkb {

void WriteExplanation(const Trace& trace, const ReferenceNames& names, JsonWriter* writer);

// The document of a request that was not grouped (it could not be read).
void WriteEmptyExplanation(JsonWriter* writer);

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_EXPLANATION_WRITER_H_
