// The three operations of tkb-pack on files: encipher one table, decipher one table, and
// encipher a whole data set folder. Each returns false with a message in *error that names the
// file at fault; no message ever holds the key.
#ifndef TKBGROUP_TOOLS_TKB_PACK_PACK_COMMANDS_H_
#define TKBGROUP_TOOLS_TKB_PACK_PACK_COMMANDS_H_

#include <cstdio>
#include <string>

namespace tkbtool {

bool EncryptFile(const std::string& in, const std::string& out, const std::string& key,
                 std::string* error);

// Writes the plaintext, without the NUL fill of its last block, to `out`. Refuses a file whose
// plaintext is not text, which is what a wrong key gives.
bool DecryptFile(const std::string& in, std::FILE* out, const std::string& key, std::string* error);

// Enciphers <Table>.csv of `sourceDir` into <Table>.csv.enc of `outDir` (created when missing).
// Every *.csv file of `sourceDir` must be one of the six tables and all six must be present;
// other files (a README, sample requests) are left alone. Nothing is written unless the folder
// passes that check.
bool BuildDataSet(const std::string& sourceDir, const std::string& outDir, const std::string& key,
                  std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_PACK_PACK_COMMANDS_H_
