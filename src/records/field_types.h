// The field type table: for every data item of the vocabulary (item_vocabulary.h), whether it
// holds one text or a list of texts, which is how a response writes it and a schema publishes
// it. Names outside the table, working items among them, never reach a response.
//
// The table is part of the vocabulary, fixed at compile time, so any number of readers may use it
// at any time.
#ifndef TKBGROUP_RECORDS_FIELD_TYPES_H_
#define TKBGROUP_RECORDS_FIELD_TYPES_H_

#include <string_view>

#include "records/item_vocabulary.h"

namespace tkb {

// The type of `item`, or FieldType::kNone when the name is not in the table. Names are compared
// exactly (case-sensitive).
inline FieldType TypeOf(std::string_view item) { return KindOf(FindItem(item)); }

// "string", "stringarray", or "" for kNone: the texts the schema document uses.
const char* TypeText(FieldType type);

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_FIELD_TYPES_H_
