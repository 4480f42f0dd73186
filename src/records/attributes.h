// The attribute tables published in the schema document, kept by item id (item_vocabulary.h):
// for some items, an ordered list of descriptive (key, value) pairs such as "required" "true" or
// "default" "25" that tell a host how to build its input forms. The library itself never acts on
// them.
//
// A global table holds the attributes of an item for every mode; a per-mode table replaces (never
// merges with) the global list of an item for one mode. Both are built when the library loads
// and never change, so any number of readers may use them; the lists they return live as long as
// the library.
#ifndef TKBGROUP_RECORDS_ATTRIBUTES_H_
#define TKBGROUP_RECORDS_ATTRIBUTES_H_

#include <string_view>
#include <vector>

namespace tkb {

struct Attribute {
  const char* key;
  const char* value;
};

// In publishing order.
using AttributeList = std::vector<Attribute>;

// The list to publish for `item` under `mode`: the mode's own list when it has one for the item,
// otherwise the global list; null when the item has neither.
const AttributeList* AttributesOf(std::string_view mode, std::string_view item);

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_ATTRIBUTES_H_
