// Why the plug-in did not prepare over a data folder. The plug-in answers CS_Prepare with true or
// false only; the host pieces link the library's own loader and modes, so a host that sees false
// runs the same preparation in its own process and reads the status it leaves (the table, the
// row and the reason of the first fault). Every host, and the Python package through
// libtkbhost.so, says the cause in the same words.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_PREPARATION_CHECK_H_
#define TKBGROUP_TOOLS_TKB_GROUP_PREPARATION_CHECK_H_

#include <string>

#include "refdata/load_status.h"

namespace tkbtool {

// What keeps the reference data in `folder` (which ends with "/") from preparing with `key` (""
// for the built-in default key), in words for the user; "" when it prepares. `givePacked` is how
// the user names a folder of packed tables in the host's terms ("--data PACKED/"), for the advice
// on a folder that holds the plaintext tables.
std::string PreparationProblem(const std::string& folder, const std::string& key,
                               const std::string& givePacked);

// The words for `status`, a fault of the data in `folder`.
std::string DescribeLoadStatus(const tkb::LoadStatus& status, const std::string& folder,
                               const std::string& givePacked);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PREPARATION_CHECK_H_
