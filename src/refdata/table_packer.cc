#include "refdata/table_packer.h"

#include <cstdint>

#include "refdata/blowfish_cipher.h"

namespace tkb {
namespace {

bool ScheduleKey(const std::string& key, BlowfishCipher* cipher) {
  return cipher->SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
}

uint8_t* Bytes(std::string* text) { return reinterpret_cast<uint8_t*>(&(*text)[0]); }

}  // namespace

bool EncipherTable(const std::string& plaintext, const std::string& key, std::string* enciphered) {
  BlowfishCipher cipher;
  if (!ScheduleKey(key, &cipher)) return false;
  const size_t block = BlowfishCipher::kBlockSize;
  std::string bytes = plaintext;
  bytes.resize((plaintext.size() + block - 1) / block * block, '\0');
  if (!bytes.empty()) cipher.EncryptBuffer(Bytes(&bytes), Bytes(&bytes), bytes.size());
  enciphered->swap(bytes);
  return true;
}

bool DecipherTable(const std::string& enciphered, const std::string& key, std::string* plaintext) {
  BlowfishCipher cipher;
  if (enciphered.size() % BlowfishCipher::kBlockSize != 0) return false;
  if (!ScheduleKey(key, &cipher)) return false;
  std::string bytes = enciphered;
  if (!bytes.empty()) cipher.DecryptBuffer(Bytes(&bytes), Bytes(&bytes), bytes.size());
  plaintext->swap(bytes);
  return true;
}

}  // namespace tkb
