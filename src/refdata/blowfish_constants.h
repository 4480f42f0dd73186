// The fixed initial tables of the block cipher, shared by every key schedule. Read-only.
#ifndef TKBGROUP_REFDATA_BLOWFISH_CONSTANTS_H_
#define TKBGROUP_REFDATA_BLOWFISH_CONSTANTS_H_

#include <cstdint>

namespace tkb {

extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4][256];

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_BLOWFISH_CONSTANTS_H_
