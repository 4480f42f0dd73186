// Where the host tools take the reference data key from: the first line of a key file the user
// names, else the environment variable TKB_DATA_KEY. The key is never taken from the command line
// and never written anywhere.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_DATA_KEY_SOURCE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_DATA_KEY_SOURCE_H_

#include <string>

namespace tkbtool {

// The key from `keyFile` when one is named (its first line, without a final "\r"), else
// $TKB_DATA_KEY; *key stays "" when neither gives one, and the caller falls back to the default
// key. False with *error set, in words for the user, when the key file cannot be read or holds no
// key.
bool ReadDataKey(const std::string& keyFile, std::string* key, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_DATA_KEY_SOURCE_H_
