// Converts between a plaintext table and the enciphered file format of the reference data: the
// whole text enciphered block by block (no header, no chaining), the last block filled with NUL
// bytes. Used by the pack tool and by test data sets; the library itself only reads.
#ifndef TKBGROUP_REFDATA_TABLE_PACKER_H_
#define TKBGROUP_REFDATA_TABLE_PACKER_H_

#include <string>

namespace tkb {

// The file bytes for `plaintext` under `key`. False (and *enciphered untouched) for an empty key.
bool EncipherTable(const std::string& plaintext, const std::string& key, std::string* enciphered);

// The plaintext of `enciphered` under `key`, NUL fill included. False for an empty key or a
// length that is not a whole number of blocks.
bool DecipherTable(const std::string& enciphered, const std::string& key, std::string* plaintext);

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_TABLE_PACKER_H_
