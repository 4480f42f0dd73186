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
  // Two rounds a pass leave the halves in place, so no swaps are needed; the lanes are spelled
  // out so that they stay in registers without help from the optimiser.
  size_t i = 0;
  for (; i + 4 * kBlockSize <= length; i += 4 * kBlockSize) {
    const uint8_t* in = input + i;
    uint32_t l0 = LoadLittleEndian(in), r0 = LoadLittleEndian(in + 4);
    uint32_t l1 = LoadLittleEndian(in + 8), r1 = LoadLittleEndian(in + 12);
    uint32_t l2 = LoadLittleEndian(in + 16), r2 = LoadLittleEndian(in + 20);
    uint32_t l3 = LoadLittleEndian(in + 24), r3 = LoadLittleEndian(in + 28);
    for (int round = 17; round > 1; round -= 2) {
      const uint32_t p = p_[round];
      const uint32_t q = p_[round - 1];
      l0 ^= p;
      l1 ^= p;
      l2 ^= p;
      l3 ^= p;
      r0 ^= F(l0) ^ q;
      r1 ^= F(l1) ^ q;
      r2 ^= F(l2) ^ q;
      r3 ^= F(l3) ^ q;
      l0 ^= F(r0);
      l1 ^= F(r1);
      l2 ^= F(r2);
      l3 ^= F(r3);
    }
    // The last swap undone: the left half out is the right half in, and the other way round.
    uint8_t* out = output + i;
    StoreLittleEndian(r0 ^ p_[0], out);
    StoreLittleEndian(l0 ^ p_[1], out + 4);
    StoreLittleEndian(r1 ^ p_[0], out + 8);
    StoreLittleEndian(l1 ^ p_[1], out + 12);
    StoreLittleEndian(r2 ^ p_[0], out + 16);
    StoreLittleEndian(l2 ^ p_[1], out + 20);
    StoreLittleEndian(r3 ^ p_[0], out + 24);
    StoreLittleEndian(l3 ^ p_[1], out + 28);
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
