#include "sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tkbtool {
namespace {

std::string DigestOf(const std::string& text, size_t piece, bool useProcessorExtensions) {
  Sha256 digest(useProcessorExtensions);
  for (size_t at = 0; at < text.size(); at += piece) {
    digest.Add(text.data() + at, std::min(piece, text.size() - at));
  }
  return digest.HexDigest();
}

// The published test vectors, fed whole and in pieces that straddle the 64-byte blocks, through
// the portable code and through the processor's SHA extensions where it has them.
TEST(Sha256Test, PublishedVectorsInAnyPieces) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    for (bool extensions : {false, true}) {
      for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1} << 20}) {
        if (piece == 1 && c.text.size() > 1000) continue;
        EXPECT_EQ(DigestOf(c.text, piece, extensions), c.digest)
            << c.text.size() << " bytes by " << piece << (extensions ? ", extensions" : "");
      }
    }
  }
}

TEST(Sha256Test, AFileThatCannotBeReadIsNamedWithTheReason) {
  std::string digest, error;
  EXPECT_FALSE(Sha256OfFile("/nonexistent/file", &digest, &error));
  EXPECT_EQ(error, "cannot read /nonexistent/file: No such file or directory");
}

}  // namespace
}  // namespace tkbtool
