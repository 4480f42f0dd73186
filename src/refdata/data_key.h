// The data key the reference files are enciphered with unless configuration supplies another.
// It is a build setting, so that no source file holds it; callers must never print it.
#ifndef TKBGROUP_REFDATA_DATA_KEY_H_
#define TKBGROUP_REFDATA_DATA_KEY_H_

namespace tkb {

// A NUL-terminated text valid for the life of the process.
const char* DefaultDataKey();

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_DATA_KEY_H_
