// BlowfishCipher is the 64-bit block cipher of the reference files: 16 rounds, an 18-word
// P-array and four 256-word S-boxes built from the key by SetKey.
//
// The buffer operations read and write each 32-bit half of a block little-endian (byte 0 least
// significant), which is how the reference files store them. A cipher object must have been given
// a key before the block operations are used; it is cheap to construct and owns no heap memory.
#ifndef TKBGROUP_REFDATA_BLOWFISH_CIPHER_H_
#define TKBGROUP_REFDATA_BLOWFISH_CIPHER_H_

#include <cstddef>
#include <cstdint>

namespace tkb {

class BlowfishCipher {
 public:
  static constexpr size_t kBlockSize = 8;
  // Key bytes beyond this many cannot influence the schedule.
  static constexpr size_t kMaxEffectiveKeyLength = 72;

  BlowfishCipher();
  BlowfishCipher(const BlowfishCipher&) = delete;
  BlowfishCipher& operator=(const BlowfishCipher&) = delete;

  // Rebuilds the schedule from scratch. False (and the cipher unusable) for an empty key, which
  // has no defined schedule.
  bool SetKey(const uint8_t* key, size_t length);
  bool ready() const { return ready_; }

  void EncryptBlock(uint32_t* left, uint32_t* right) const;
  void DecryptBlock(uint32_t* left, uint32_t* right) const;

  // `length` bytes from `input` to `output` in whole blocks; `length` must be a multiple of
  // kBlockSize. The two may be the same buffer (in place).
  void EncryptBuffer(const uint8_t* input, uint8_t* output, size_t length) const;
  void DecryptBuffer(const uint8_t* input, uint8_t* output, size_t length) const;

 private:
  uint32_t F(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
  }

  uint32_t p_[18];
  uint32_t s_[4][256];
  bool ready_ = false;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_BLOWFISH_CIPHER_H_
