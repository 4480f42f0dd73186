#include "refdata/blowfish_cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tkb {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

uint32_t BigEndianWord(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
         static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

struct EcbVector {
  std::vector<uint8_t> key;
  std::vector<uint8_t> plaintext;
  std::vector<uint8_t> ciphertext;
};

std::vector<EcbVector> ReadEcbVectors() {
  std::ifstream in(std::string(TKB_SOURCE_DIR) + "src/refdata/testdata/blowfish-ecb.txt");
  std::vector<EcbVector> vectors;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, plaintext, ciphertext;
    fields >> key >> plaintext >> ciphertext;
    vectors.push_back({FromHex(key), FromHex(plaintext), FromHex(ciphertext)});
  }
  return vectors;
}

BlowfishCipher* Keyed(BlowfishCipher* cipher, const std::vector<uint8_t>& key) {
  EXPECT_TRUE(cipher->SetKey(key.data(), key.size()));
  return cipher;
}

TEST(BlowfishCipherTest, MatchesEveryPublishedVectorBothWays) {
  std::vector<EcbVector> vectors = ReadEcbVectors();
  ASSERT_EQ(vectors.size(), 46u);  // the standard 34 and twelve of other key lengths
  for (const EcbVector& v : vectors) {
    SCOPED_TRACE("key of " + std::to_string(v.key.size()) + " bytes, vector " +
                 std::to_string(&v - vectors.data()));
    BlowfishCipher cipher;
    Keyed(&cipher, v.key);
    uint32_t left = BigEndianWord(v.plaintext, 0);
    uint32_t right = BigEndianWord(v.plaintext, 4);
    cipher.EncryptBlock(&left, &right);
    EXPECT_EQ(left, BigEndianWord(v.ciphertext, 0));
    EXPECT_EQ(right, BigEndianWord(v.ciphertext, 4));
    cipher.DecryptBlock(&left, &right);
    EXPECT_EQ(left, BigEndianWord(v.plaintext, 0));
    EXPECT_EQ(right, BigEndianWord(v.plaintext, 4));
  }
}

TEST(BlowfishCipherTest, BuffersReadEachHalfLittleEndian) {
  const std::vector<uint8_t> key = {'k', 'e', 'y'};
  BlowfishCipher cipher;
  Keyed(&cipher, key);
  uint8_t buffer[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint32_t left = 0x04030201, right = 0x08070605;
  cipher.DecryptBlock(&left, &right);
  cipher.DecryptBuffer(buffer, buffer, sizeof buffer);  // in place
  const uint8_t expected[8] = {
      static_cast<uint8_t>(left),        static_cast<uint8_t>(left >> 8),
      static_cast<uint8_t>(left >> 16),  static_cast<uint8_t>(left >> 24),
      static_cast<uint8_t>(right),       static_cast<uint8_t>(right >> 8),
      static_cast<uint8_t>(right >> 16), static_cast<uint8_t>(right >> 24)};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(expected, expected + 8));

  uint8_t back[8];
  cipher.EncryptBuffer(buffer, back, sizeof back);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 8),
            std::vector<uint8_t>({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
}

// Buffers are deciphered several blocks at a time; every length, and every block's place among
// them, must give what the block function gives for that block alone.
TEST(BlowfishCipherTest, BuffersOfAnyBlockCountDecipherBlockByBlock) {
  BlowfishCipher cipher;
  Keyed(&cipher, {'S', 'e', 'v', 'e', 'r', 'a', 'l'});
  for (size_t blocks = 0; blocks <= 13; ++blocks) {
    std::vector<uint8_t> buffer(blocks * 8);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 37 + blocks);
    const std::vector<uint8_t> original = buffer;
    std::vector<uint8_t> expected = buffer;
    for (size_t block = 0; block < blocks; ++block) {
      cipher.DecryptBuffer(&expected[block * 8], &expected[block * 8], 8);
    }
    std::vector<uint8_t> copy(buffer.size());
    cipher.DecryptBuffer(buffer.data(), copy.data(), buffer.size());
    EXPECT_EQ(copy, expected) << blocks << " blocks to another buffer";
    cipher.DecryptBuffer(buffer.data(), buffer.data(), buffer.size());
    EXPECT_EQ(buffer, expected) << blocks << " blocks in place";
    cipher.EncryptBuffer(buffer.data(), buffer.data(), buffer.size());
    EXPECT_EQ(buffer, original) << blocks << " blocks back";
  }
}

uint64_t EncryptZeroBlock(const std::vector<uint8_t>& key) {
  BlowfishCipher cipher;
  Keyed(&cipher, key);
  uint32_t left = 0, right = 0;
  cipher.EncryptBlock(&left, &right);
  return static_cast<uint64_t>(left) << 32 | right;
}

TEST(BlowfishCipherTest, OnlyTheFirst72KeyBytesTakeEffect) {
  std::vector<uint8_t> key72;
  for (int i = 0; i < 72; ++i) key72.push_back(static_cast<uint8_t>(i * 7 + 1));
  std::vector<uint8_t> key90 = key72;
  for (int i = 0; i < 18; ++i) key90.push_back(static_cast<uint8_t>(0xA0 + i));
  std::vector<uint8_t> key71(key72.begin(), key72.end() - 1);

  EXPECT_EQ(EncryptZeroBlock(key90), EncryptZeroBlock(key72));
  EXPECT_NE(EncryptZeroBlock(key71), EncryptZeroBlock(key72));
}

TEST(BlowfishCipherTest, EmptyKeyIsRefusedAndANewKeyReplacesTheOld) {
  BlowfishCipher cipher;
  EXPECT_FALSE(cipher.SetKey(nullptr, 0));
  EXPECT_FALSE(cipher.ready());

  const std::vector<uint8_t> first = {'o', 'n', 'e'}, second = {'t', 'w', 'o'};
  Keyed(&cipher, first);
  Keyed(&cipher, second);
  uint32_t left = 0, right = 0;
  cipher.EncryptBlock(&left, &right);
  EXPECT_EQ(static_cast<uint64_t>(left) << 32 | right, EncryptZeroBlock(second));
}

}  // namespace
}  // namespace tkb
