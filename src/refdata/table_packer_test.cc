#include "refdata/table_packer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "refdata/encrypted_csv_reader.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The enciphered-file vector: a key line, then the plaintext and the file bytes as hex lines.
struct FileVector {
  std::string key;
  std::string plaintext;
  std::string file;
};

FileVector ReadFileVector() {
  std::ifstream in(std::string(TKB_SOURCE_DIR) + "src/refdata/testdata/file-format.txt");
  const std::string keyPrefix = "# key (text): ";
  FileVector vector;
  std::string line;
  int hexLines = 0;
  while (std::getline(in, line)) {
    if (line.compare(0, keyPrefix.size(), keyPrefix) == 0)
      vector.key = line.substr(keyPrefix.size());
    if (line.empty() || line[0] == '#') continue;
    (hexLines++ == 0 ? vector.plaintext : vector.file) = FromHex(line);
  }
  return vector;
}

TEST(TablePackerTest, MatchesTheFileFormatVector) {
  FileVector v = ReadFileVector();
  ASSERT_FALSE(v.key.empty());
  ASSERT_EQ(v.file.size(), 40u);

  std::string enciphered, plaintext;
  ASSERT_TRUE(EncipherTable(v.plaintext, v.key, &enciphered));
  EXPECT_EQ(enciphered, v.file);
  ASSERT_TRUE(DecipherTable(v.file, v.key, &plaintext));
  EXPECT_EQ(plaintext, v.plaintext);

  // The vector's plaintext without its fill enciphers to the same bytes: the fill is NUL.
  std::string text = v.plaintext.substr(0, v.plaintext.find_last_not_of('\0') + 1);
  ASSERT_TRUE(EncipherTable(text, v.key, &enciphered));
  EXPECT_EQ(enciphered, v.file);
}

TEST(TablePackerTest, TheReaderReadsTheFileFormatVector) {
  FileVector v = ReadFileVector();
  TestDataSet folder;
  const std::string path = folder.folder() + "vector.csv.enc";
  std::ofstream(path, std::ios::binary) << v.file;

  EncryptedCsvReader reader;
  ASSERT_TRUE(reader.Open(path, v.key, CsvReadOptions()));
  std::vector<std::vector<std::string>> rows;
  while (reader.NextRow() > 0) {
    rows.emplace_back();
    for (int i = 0; i < reader.FieldCount(); ++i) rows.back().push_back(reader.Field(i));
  }
  EXPECT_EQ(rows,
            (std::vector<std::vector<std::string>>{
                {"ProcHier", "K401", "5"}, {"ProcHier", "a,b", "7"}, {std::string(7, '\0')}}));
}

TEST(TablePackerTest, RoundTripsAndFillsTheLastBlock) {
  const struct {
    std::string plaintext;
    size_t fileSize;
  } cases[] = {{"", 0}, {"a", 8}, {"1234567", 8}, {"12345678", 8}, {"123456789", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plaintext);
    std::string enciphered, back;
    ASSERT_TRUE(EncipherTable(c.plaintext, "key", &enciphered));
    EXPECT_EQ(enciphered.size(), c.fileSize);
    ASSERT_TRUE(DecipherTable(enciphered, "key", &back));
    EXPECT_EQ(back, c.plaintext + std::string(c.fileSize - c.plaintext.size(), '\0'));
  }
}

TEST(TablePackerTest, RefusesAnEmptyKeyAndAPartialBlock) {
  std::string out = "untouched";
  EXPECT_FALSE(EncipherTable("a,b\n", "", &out));
  EXPECT_FALSE(DecipherTable(std::string(8, 'x'), "", &out));
  EXPECT_FALSE(DecipherTable(std::string(9, 'x'), "key", &out));
  EXPECT_EQ(out, "untouched");
}

}  // namespace
}  // namespace tkb
