#include "refdata/data_key.h"

#ifndef TKB_DEFAULT_DATA_KEY
#error "TKB_DEFAULT_DATA_KEY must be defined by the build"
#endif

namespace tkb {

const char* DefaultDataKey() { return TKB_DEFAULT_DATA_KEY; }

}  // namespace tkb
