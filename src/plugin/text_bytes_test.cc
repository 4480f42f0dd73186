#include "plugin/text_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace tkb {
namespace {

bool EscapedByte(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Every byte value at every place of texts of every length the word reading treats apart, over
// plain bytes next to the escaped ones (' ' above the controls, '#' above '"', ']' above '\\')
// and high bytes, which are never escaped. The text sits between escaped bytes, so a read outside
// it shows as a wrong answer.
TEST(TextBytesTest, FindsEveryByteToEscapeAndNoOther) {
  const char backgrounds[] = {'a', ' ', '#', ']', '\x7f', '\x80', '\xff'};
  for (char background : backgrounds) {
    for (size_t size = 0; size <= 40; ++size) {
      std::string area = "\"\\" + std::string(size, background) + "\\\"";
      const std::string_view text(area.data() + 2, size);
      EXPECT_FALSE(NeedsJsonEscapes(text)) << size;
      for (size_t place = 0; place < size; ++place) {
        for (int value = 0; value < 256; ++value) {
          area[2 + place] = static_cast<char>(value);
          ASSERT_EQ(NeedsJsonEscapes(text), EscapedByte(static_cast<unsigned char>(value)))
              << "byte " << value << " at " << place << " of " << size << " over "
              << static_cast<int>(static_cast<unsigned char>(background));
        }
        area[2 + place] = background;
      }
    }
  }
}

TEST(TextBytesTest, CopiesExactlyTheBytesOfItsRange) {
  std::string source;
  for (int i = 0; i < 80; ++i) source += static_cast<char>('0' + i % 75);
  for (size_t size = 0; size <= 70; ++size) {
    for (size_t offset : {size_t{0}, size_t{3}}) {
      std::string area(90, '#');
      CopyText(&area[5 + offset], source.data() + offset, size);
      const std::string expected = std::string(5 + offset, '#') + source.substr(offset, size) +
                                   std::string(85 - offset - size, '#');
      EXPECT_EQ(area, expected) << size << " from " << offset;
    }
  }
}

}  // namespace
}  // namespace tkb
