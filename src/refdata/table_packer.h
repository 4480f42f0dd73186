// Converts between a plaintext table and the enciphered file format of the reference data: the
// whole text enciphered block by block (no header, no chaining), the last block filled with NUL
// bytes. Used by the pack tool and by test data sets; the library itself only reads.
#ifndef TKBGROUP_REFDATA_TABLE_PACKER_H_
#define TKBGROUP_REFDATA_TABLE_PACKER_H_

#include <cstddef>
#include <string>

namespace tkb {

// The file bytes for `plaintext` under `key`. False (and *enciphered untouched) for an empty key.
bool EncipherTable(const std::string& plaintext, const std::string& key, std::string* enciphered);

// The plaintext of `enciphered` under `key`, NUL fill included. False for an empty key or a
// length that is not a whole number of blocks.
bool DecipherTable(const std::string& enciphered, const std::string& key, std::string* plaintext);

// The length of the fill that completes the last cipher block: up to seven NUL bytes after the
// text of `plaintext`, its `length` bytes deciphered.
size_t FillLength(const char* plaintext, size_t length);

// Whether `length` deciphered bytes are text: no control byte but tab, CR and LF, and either
// UTF-8 or mostly ASCII (a table in a one-byte code page). A wrong key deciphers to bytes of
// every value, half of them above 127, which is neither. `cut` says the bytes are only the
// start of the text, so that a character may be cut short at their end; without it, the fill
// must have been taken off.
bool IsText(const char* plaintext, size_t length, bool cut);

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_TABLE_PACKER_H_
