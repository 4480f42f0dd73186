// The field type table: for every item name the library knows, whether the item holds one text
// (it lives in Episode::fields) or a list of texts (it lives in Episode::arrayFields). Items that
// are not in the table are working items: modes may write them, but they never reach a response.
//
// The table is built when the library loads and never changes, so any number of readers may use
// it at any time.
#ifndef TKBGROUP_RECORDS_FIELD_TYPES_H_
#define TKBGROUP_RECORDS_FIELD_TYPES_H_

#include <string_view>

namespace tkb {

enum class FieldType : int { kNone = 0, kString = 1, kStringArray = 2 };

// The type of `item`, or FieldType::kNone when the name is not in the table. Names are compared
// exactly (case-sensitive).
FieldType TypeOf(std::string_view item);

// "string", "stringarray", or "" for kNone: the texts the schema document uses.
const char* TypeText(FieldType type);

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_FIELD_TYPES_H_
