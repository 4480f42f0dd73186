#include "refdata/encrypted_csv_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "refdata/read_ahead_csv_reader.h"
#include "refdata/table_packer.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const char kKey[] = "reader-test-key";

// Writes `bytes` as a file into a fresh temporary folder and reads it back row by row.
class ReaderTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& bytes) {
    std::string path = folder_.folder() + "table.csv.enc";
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string WriteTable(const std::string& plaintext) {
    std::string bytes;
    EXPECT_TRUE(EncipherTable(plaintext, kKey, &bytes));
    return WriteFile(bytes);
  }

  // Through `Reader`: the rows of EncryptedCsvReader and of ReadAheadCsvReader must be the same.
  template <typename Reader = EncryptedCsvReader>
  static Rows ReadAll(const std::string& path, CsvReadOptions options) {
    Reader reader;
    EXPECT_TRUE(reader.Open(path, kKey, options));
    Rows rows;
    for (int count; (count = reader.NextRow()) > 0;) {
      EXPECT_EQ(count, reader.FieldCount());
      std::vector<std::string> row;
      for (int i = 0; i < count; ++i) row.push_back(reader.Field(i));
      rows.push_back(row);
    }
    EXPECT_EQ(reader.NextRow(), 0) << "the end of the data is final";
    EXPECT_FALSE(reader.ReadFailed());
    return rows;
  }

  TestDataSet folder_;
};

std::string Nul(size_t n) { return std::string(n, '\0'); }

// The NUL bytes that complete the last block of `plaintext`.
std::string FillOf(const std::string& plaintext) { return Nul((8 - plaintext.size() % 8) % 8); }

struct TokenizerCase {
  const char* name;
  std::string plaintext;  // enciphered with its NUL fill
  bool skipFirstLine;
  Rows expected;
};

TEST_F(ReaderTest, TokenizesRowsAcrossChunks) {
  const std::string x5000(5000, 'x');
  const std::string pad4090(4090, 'p');
  const std::string h5000(5000, 'h');
  std::string lines1024;
  for (int i = 0; i < 1024; ++i) lines1024 += "a,b\n";  // exactly one full chunk
  const std::string lf4095(4095, 'q');                  // LF is the chunk's last byte

  // clang-format off
  const TokenizerCase cases[] = {
      {"empty file", "", false, {}},
      {"trailing separator", "a,b,\n", false, {{"a", "b", ""}, {Nul(3)}}},
      {"blank line", "\n", false, {{""}, {Nul(7)}}},
      {"quoted separator", "a,\"x,y\"\n", false, {{"a", "x,y"}}},
      {"doubled quote vanishes", "\"a\"\"b\"\n", false, {{"ab"}, {Nul(1)}}},
      {"quote opened inside a field", "a\"b\nc\",d\n", false, {{"ab\nc", "d"}, {Nul(7)}}},
      {"CR-LF keeps the CR", "a,b\r\n", false, {{"a", "b\r"}, {Nul(3)}}},
      {"no final LF", "ab,cd,ef", false, {{"ab", "cd", "ef"}}},
      {"no final LF, empty last field", "abc,def,", false, {}},
      {"fill after the last LF", "a,b\nc,d\n" "e\n", false, {{"a", "b"}, {"c", "d"}, {"e"}, {Nul(6)}}},
      {"NUL inside a field", std::string("a\0b,c\n", 6) + "de", false, {{std::string("a\0b", 3), "c"}, {"de"}}},
      {"row longer than a chunk", x5000 + ",y\n", false, {{x5000, "y"}, {FillOf(x5000 + ",y\n")}}},
      {"quoted row across the chunk boundary", pad4090 + ",\"a,b\nc\",d\n", false, {{pad4090, "a,b\nc", "d"}, {FillOf(pad4090 + ",\"a,b\nc\",d\n")}}},
      {"exactly one full chunk", lines1024, false, Rows(1024, {"a", "b"})},
      {"LF at the end of a chunk", lf4095 + "\n" + "z,y\n" + Nul(4), false, {{lf4095}, {"z", "y"}, {Nul(4)}}},
      {"header skipped", "H1,H2\na,b\n", true, {{"a", "b"}, {Nul(6)}}},
      {"header without LF in the first chunk", h5000 + "\na,b\n", true, {{std::string(5000 - 4096, 'h')}, {"a", "b"}, {Nul(3)}}},
  };
  // clang-format on
  for (const TokenizerCase& c : cases) {
    SCOPED_TRACE(c.name);
    CsvReadOptions options;
    options.skipFirstLine = c.skipFirstLine;
    const std::string path = WriteTable(c.plaintext);
    EXPECT_EQ(ReadAll(path, options), c.expected);
    EXPECT_EQ(ReadAll<ReadAheadCsvReader>(path, options), c.expected);
  }
}

// More rows than the reading thread hands over at once, of every length from one field up, and
// a reader left in the middle of them: its thread must stop, not wait for ever.
TEST_F(ReaderTest, ReadAheadGivesTheRowsOfTheReaderAcrossBlocks) {
  std::string plaintext;
  for (int i = 0; i < 30000; ++i) {
    plaintext += std::to_string(i);
    for (int field = 0; field < i % 5; ++field) plaintext += ",f" + std::to_string(field);
    plaintext += i % 7 == 0 ? ",\"q,\nq\"\n" : "\n";
  }
  const std::string path = WriteTable(plaintext);
  EncryptedCsvReader reader;
  ReadAheadCsvReader ahead;
  ASSERT_TRUE(reader.Open(path, kKey, CsvReadOptions()));
  ASSERT_TRUE(ahead.Open(path, kKey, CsvReadOptions()));
  for (int row = 0;; ++row) {
    const int count = reader.NextRow();
    ASSERT_EQ(ahead.NextRow(), count) << row;
    ASSERT_EQ(ahead.rowNumber(), reader.rowNumber()) << row;
    for (int i = 0; i < count; ++i) ASSERT_EQ(ahead.Field(i), reader.Field(i)) << row;
    if (count == 0) break;
  }
  EXPECT_TRUE(ahead.DeciphersToText());
  EXPECT_FALSE(ahead.ReadFailed());

  ReadAheadCsvReader abandoned;
  ASSERT_TRUE(abandoned.Open(path, kKey, CsvReadOptions()));
  ASSERT_EQ(abandoned.NextRow(), 2);
  EXPECT_EQ(abandoned.Field(0), "0");
  EXPECT_EQ(abandoned.Field(1), "q,\nq");
}

TEST_F(ReaderTest, HonoursOtherSeparatorAndQuoteBytes) {
  CsvReadOptions options;
  options.separator = ';';
  options.quote = '\'';
  EXPECT_EQ(ReadAll(WriteTable("a;'b;\"c';d,e\n"), options),
            Rows({{"a", "b;\"c", "d,e"}, {Nul(3)}}));
}

TEST_F(ReaderTest, PartialLastBlockDoesNotDecipherToItsPlaintext) {
  std::string bytes;
  ASSERT_TRUE(EncipherTable("a,b\nc,d\ne,f,g\nhi", kKey, &bytes));
  ASSERT_EQ(bytes.size(), 16u);
  Rows rows = ReadAll(WriteFile(bytes.substr(0, 12)), CsvReadOptions());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::vector<std::string>({"a", "b"}));
  EXPECT_EQ(rows[1], std::vector<std::string>({"c", "d"}));
  std::string rest;
  for (size_t i = 2; i < rows.size(); ++i) {
    for (const std::string& field : rows[i]) rest += field;
  }
  EXPECT_EQ(rest.find("e"), std::string::npos) << "the last four bytes are garbage";
}

template <typename Reader>
void ExpectOpenFailures(const std::string& absent, const std::string& present) {
  Reader missing;
  EXPECT_FALSE(missing.Open(absent, kKey, CsvReadOptions()));
  EXPECT_EQ(missing.NextRow(), 0);
  Reader noKey;
  EXPECT_FALSE(noKey.Open(present, "", CsvReadOptions()));
  EXPECT_EQ(noKey.NextRow(), 0);
}

TEST_F(ReaderTest, OpenFailures) {
  std::string path = WriteTable("a,b\n");
  ExpectOpenFailures<EncryptedCsvReader>(folder_.folder() + "absent.csv.enc", path);
  ExpectOpenFailures<ReadAheadCsvReader>(folder_.folder() + "absent.csv.enc", path);
}

// Only a regular file is a table: a FIFO would block the open until some writer came, a device
// such as /dev/zero would never end, and a folder gives no rows.
TEST_F(ReaderTest, OnlyRegularFilesOpen) {
  std::string fifo = folder_.folder() + "fifo.csv.enc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), folder_.folder()}) {
    EncryptedCsvReader reader;
    EXPECT_FALSE(reader.Open(path, kKey, CsvReadOptions())) << path;
    EXPECT_EQ(reader.NextRow(), 0) << path;
    EXPECT_FALSE(reader.ReadFailed()) << path;
  }
}

TEST_F(ReaderTest, WrongKeyGivesGarbageNotAnError) {
  std::string path = WriteTable("ProcHier,K401,5\nProcHier,K402,6\n");
  EncryptedCsvReader reader;
  ASSERT_TRUE(reader.Open(path, "another-key", CsvReadOptions()));
  int count = reader.NextRow();
  EXPECT_NE(count == 3 && reader.Field(0) == "ProcHier", true);
}

}  // namespace
}  // namespace tkb
