#include "refdata/blowfish_cipher.h"

#include <cstring>
#include <utility>

#include "refdata/blowfish_constants.h"

namespace tkb {
namespace {

uint32_t LoadLittleEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreLittleEndian(uint32_t value, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

BlowfishCipher::BlowfishCipher() {
  std::memcpy(p_, kBlowfishInitialP, sizeof p_);
  std::memcpy(s_, kBlowfishInitialS, sizeof s_);
}

bool BlowfishCipher::SetKey(const uint8_t* key, size_t length) {
  std::memcpy(p_, kBlowfishInitialP, sizeof p_);
  std::memcpy(s_, kBlowfishInitialS, sizeof s_);
  ready_ = length > 0;
  if (!ready_) return false;

  size_t j = 0;
  for (uint32_t& word : p_) {
    uint32_t keyWord = 0;
    for (int k = 0; k < 4; ++k) {
      keyWord = keyWord << 8 | key[j];
      j = (j + 1) % length;
    }
    word ^= keyWord;
  }
  uint32_t left = 0;
  uint32_t right = 0;
  for (size_t i = 0; i < 18; i += 2) {
    EncryptBlock(&left, &right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (size_t i = 0; i < 256; i += 2) {
      EncryptBlock(&left, &right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
  return true;
}

void BlowfishCipher::EncryptBlock(uint32_t* left, uint32_t* right) const {
  uint32_t l = *left;
  uint32_t r = *right;
  for (int i = 0; i < 16; ++i) {
    l ^= p_[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[16];
  l ^= p_[17];
  *left = l;
  *right = r;
}

void BlowfishCipher::DecryptBlock(uint32_t* left, uint32_t* right) const {
  uint32_t l = *left;
  uint32_t r = *right;
  for (int i = 17; i > 1; --i) {
    l ^= p_[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[1];
  l ^= p_[0];
  *left = l;
  *right = r;
}

void BlowfishCipher::EncryptBuffer(const uint8_t* input, uint8_t* output, size_t length) const {
  for (size_t i = 0; i + kBlockSize <= length; i += kBlockSize) {
    uint32_t left = LoadLittleEndian(input + i);
    uint32_t right = LoadLittleEndian(input + i + 4);
    EncryptBlock(&left, &right);
    StoreLittleEndian(left, output + i);
    StoreLittleEndian(right, output + i + 4);
  }
}

void BlowfishCipher::DecryptBuffer(const uint8_t* input, uint8_t* output, size_t length) const {
  // The blocks are independent (no chaining), and one block's rounds are a chain of dependent
  // table loads; deciphering four at a time in step lets the processor overlap their latencies.
  constexpr size_t kLanes = 4;
  size_t i = 0;
  for (; i + kLanes * kBlockSize <= length; i += kLanes * kBlockSize) {
    uint32_t l[kLanes];
    uint32_t r[kLanes];
    for (size_t lane = 0; lane < kLanes; ++lane) {
      l[lane] = LoadLittleEndian(input + i + lane * kBlockSize);
      r[lane] = LoadLittleEndian(input + i + lane * kBlockSize + 4);
    }
    for (int round = 17; round > 1; --round) {
      for (size_t lane = 0; lane < kLanes; ++lane) {
        l[lane] ^= p_[round];
        r[lane] ^= F(l[lane]);
        std::swap(l[lane], r[lane]);
      }
    }
    for (size_t lane = 0; lane < kLanes; ++lane) {
      std::swap(l[lane], r[lane]);
      r[lane] ^= p_[1];
      l[lane] ^= p_[0];
      StoreLittleEndian(l[lane], output + i + lane * kBlockSize);
      StoreLittleEndian(r[lane], output + i + lane * kBlockSize + 4);
    }
  }
  for (; i + kBlockSize <= length; i += kBlockSize) {
    uint32_t left = LoadLittleEndian(input + i);
    uint32_t right = LoadLittleEndian(input + i + 4);
    DecryptBlock(&left, &right);
    StoreLittleEndian(left, output + i);
    StoreLittleEndian(right, output + i + 4);
  }
}

}  // namespace tkb
