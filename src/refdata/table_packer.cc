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

size_t FillLength(const char* plaintext, size_t length) {
  size_t fill = 0;
  while (fill < 7 && fill < length && plaintext[length - 1 - fill] == '\0') ++fill;
  return fill;
}

namespace {

// Whether the bytes are UTF-8; with `cut`, a character cut short at their end counts.
bool IsUtf8(const char* text, size_t length, bool cut) {
  for (size_t i = 0; i < length;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = c < 0x80           ? 0
                   : (c >> 5) == 0x6  ? 1
                   : (c >> 4) == 0xe  ? 2
                   : (c >> 3) == 0x1e ? 3
                                      : 4;
    if (extra == 4) return false;  // not a lead byte
    if (extra >= length - i) return cut;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

bool IsText(const char* plaintext, size_t length, bool cut) {
  size_t high = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(plaintext[i]);
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) return false;
    if (c >= 0x80) ++high;
  }
  return high * 8 <= length || IsUtf8(plaintext, length, cut);
}

}  // namespace tkb
