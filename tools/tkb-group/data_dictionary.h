// The data dictionary of a mode, from the plug-in's schema: what each input column of a CSV
// extract is (its label, whether it is required, a list or a single value, its default, whether
// it is a date or an upper-cased code) and what each column of the episode and spell files holds.
// `tkb-group --columns MODE` prints it and the README's extract tables are its output, so that
// the documentation is the schema's own word; `--template MODE` writes the header of an empty
// extract.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_DATA_DICTIONARY_H_
#define TKBGROUP_TOOLS_TKB_GROUP_DATA_DICTIONARY_H_

#include <string>

#include "schema.h"

namespace tkbtool {

// The dictionary of `mode` as Markdown tables (which read as plain text too): the input columns,
// then the columns of the episode file and of the spell file.
std::string DataDictionary(const ModeSchema& mode);

// The header row of an empty extract of `mode`: the spell column, "Id" and every input item in
// schema order, a list item as one column of ";"-separated codes.
std::string ExtractTemplate(const ModeSchema& mode);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_DATA_DICTIONARY_H_
