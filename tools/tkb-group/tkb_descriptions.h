// The description of every TKB in a data folder's code table ("Code.csv.enc"), for the hosts'
// reports and page: the plug-in keeps only the descriptions of the ungroupable codes it needs, so
// the hosts read the table themselves, with the same data key. Rows of category "TKB6" give a
// code and its text; a later row for a code replaces the earlier text.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_TKB_DESCRIPTIONS_H_
#define TKBGROUP_TOOLS_TKB_GROUP_TKB_DESCRIPTIONS_H_

#include <map>
#include <string>

namespace tkbtool {

using TkbDescriptions = std::map<std::string, std::string>;

// Reads the code table of `folder` (which ends with "/"), deciphered with `key` ("" for the
// build's default key). False with *error set, naming the file, when it cannot be read.
bool ReadTkbDescriptions(const std::string& folder, const std::string& key,
                         TkbDescriptions* descriptions, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_TKB_DESCRIPTIONS_H_
