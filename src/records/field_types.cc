#include "records/field_types.h"

namespace tkb {

const char* TypeText(FieldType type) {
  switch (type) {
    case FieldType::kString:
      return "string";
    case FieldType::kStringArray:
      return "stringarray";
    case FieldType::kNone:
      break;
  }
  return "";
}

}  // namespace tkb
