// Short human labels for the item names of the plug-in's schema ("ADMIMETH" -> "Admission
// method"), for the hosts to show beside the names in forms, column headings and documentation.
// The plug-in publishes names only; the labels are the hosts' own and never reach a request.
// Callers must still show the name itself for an item the table lacks.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_ITEM_LABELS_H_
#define TKBGROUP_TOOLS_TKB_GROUP_ITEM_LABELS_H_

#include <string>
#include <utility>
#include <vector>

namespace tkbtool {

// The label of an item name (compared exactly, case included), or null when the table has none.
const char* ItemLabel(const std::string& item);

// Every (item name, label) pair, ordered by name byte by byte.
const std::vector<std::pair<const char*, const char*>>& ItemLabels();

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_ITEM_LABELS_H_
