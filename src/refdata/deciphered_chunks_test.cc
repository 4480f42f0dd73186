#include "refdata/deciphered_chunks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "refdata/encrypted_csv_reader.h"
#include "refdata/read_ahead_csv_reader.h"
#include "refdata/table_packer.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

const char kKey[] = "chunks-test-key";

// Everything a loader can learn from a reader after one NextRow.
struct RowState {
  int count;
  std::vector<std::string> fields;
  uint64_t rowNumber;
  bool readFailed;
  int readError;
  bool deciphersToText;

  bool operator==(const RowState& other) const {
    return count == other.count && fields == other.fields && rowNumber == other.rowNumber &&
           readFailed == other.readFailed && readError == other.readError &&
           deciphersToText == other.deciphersToText;
  }
};

std::ostream& operator<<(std::ostream& out, const RowState& state) {
  out << "row " << state.rowNumber << ": " << state.count << " fields";
  for (const std::string& field : state.fields) out << " [" << field.size() << "]" << field;
  return out << (state.readFailed ? " failed " : " ") << state.readError
             << (state.deciphersToText ? " text" : " garbage");
}

// Every row to the end of the data, and one call after it: the end must be final.
template <typename Reader>
std::vector<RowState> ReadStates(const std::string& path, const std::string& key,
                                 CsvReadOptions options) {
  Reader reader;
  std::vector<RowState> states;
  if (!reader.Open(path, key, options)) return states;
  for (int row = 0;; ++row) {
    RowState state{reader.NextRow(),   {},
                   reader.rowNumber(), reader.ReadFailed(),
                   reader.readError(), reader.DeciphersToText()};
    for (int i = 0; i < state.count; ++i) state.fields.push_back(reader.Field(i));
    states.push_back(state);
    if (state.count == 0) break;
  }
  states.push_back({reader.NextRow(),
                    {},
                    reader.rowNumber(),
                    reader.ReadFailed(),
                    reader.readError(),
                    reader.DeciphersToText()});
  return states;
}

void ExpectSameStates(const std::vector<RowState>& expected, const std::vector<RowState>& actual) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t row = 0; row < expected.size(); ++row) {
    ASSERT_EQ(actual[row], expected[row]) << "at row " << row;
  }
}

// The reader that takes one chunk at a time on its caller's thread is the reference; reading
// ahead, on one thread or two, must give the same answers after every row.
void ExpectReadAheadAsReference(const std::string& path, const std::string& key,
                                CsvReadOptions options) {
  options.decipherAhead = false;
  const std::vector<RowState> reference = ReadStates<EncryptedCsvReader>(path, key, options);
  options.decipherAhead = true;
  ExpectSameStates(reference, ReadStates<EncryptedCsvReader>(path, key, options));
  options.decipherAhead = false;
  ExpectSameStates(reference, ReadStates<ReadAheadCsvReader>(path, key, options));
}

// Rows of list-table shape, `count` of them, with every `quoteEvery`-th carrying a quoted field
// that holds a separator, a line end and a doubled quote, every `blankEvery`-th line blank, and
// every `longEvery`-th row longer than a chunk.
std::string GeneratedRows(int count, int quoteEvery, int blankEvery, int longEvery) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (blankEvery > 0 && i % blankEvery == 0) {
      text += "\n";
      continue;
    }
    text += "L" + std::to_string(i % 97) + ",item" + std::to_string(i) + ",";
    if (quoteEvery > 0 && i % quoteEvery == 0) text += "\"q,\n\"\"" + std::to_string(i) + "\"";
    if (longEvery > 0 && i % longEvery == 0) text += std::string(4096 + i % 5000, 'x');
    text += std::to_string(i % 13) + "\n";
  }
  return text;
}

// `text` lengthened by rows, or cut, to exactly `size` bytes, ending in a line end: a size that is
// a multiple of the span ends the data where a chunk and a span end.
std::string PaddedTo(std::string text, size_t size) {
  while (text.size() + 8 <= size) text += "pad,row\n";
  text.resize(size - 1, 'z');
  return text + "\n";
}

struct ReadAheadCase {
  const char* name;
  std::string plaintext;
  size_t cutTo;  // the enciphered file cut to this many bytes; npos for whole
  bool skipFirstLine;
};

class DecipheredChunksTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& bytes) {
    const std::string path = folder_.folder() + "table" + std::to_string(files_++) + ".csv.enc";
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  TestDataSet folder_;
  int files_ = 0;
};

TEST_F(DecipheredChunksTest, ReadAheadGivesTheRowsAndStatesOfOneChunkAtATime) {
  constexpr size_t kWhole = std::string::npos;
  constexpr size_t kMiB = 1 << 20;
  const std::string plain = GeneratedRows(60000, 0, 0, 0);
  const std::string mixed = GeneratedRows(60000, 7, 11, 997);
  // clang-format off
  const ReadAheadCase cases[] = {
      {"many chunks and spans", plain, kWhole, false},
      {"quotes, blank lines and long rows across boundaries", mixed, kWhole, false},
      {"header skipped", mixed, kWhole, true},
      {"ends where a span ends", PaddedTo(plain, kMiB), kWhole, false},
      {"ends one chunk after a span", PaddedTo(plain, kMiB + 4096), kWhole, false},
      {"no final line end", mixed + "last,row,1", kWhole, false},
      {"quote left open", mixed + "open,\"quote\n,never,closed\n", kWhole, false},
      {"partial block in a first chunk", "a,b\nc,d\ne,f,g\nhi", 12, false},
      {"partial block after a span", mixed, kMiB + 3, false},
      {"partial block inside a span", mixed, kMiB + 5 * 4096 + 1001, true},
      {"partial block at a chunk's end", mixed, kMiB + 9 * 4096 - 1, false},
      {"cut at a chunk's end", mixed, kMiB + 3 * 4096, false},
      {"empty file", "", kWhole, false},
      {"empty file, header skipped", "", kWhole, true},
  };
  // clang-format on
  for (const ReadAheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    ASSERT_TRUE(EncipherTable(c.plaintext, kKey, &bytes));
    if (c.cutTo != kWhole) {
      ASSERT_LT(c.cutTo, bytes.size());
      bytes.resize(c.cutTo);
    }
    CsvReadOptions options;
    options.skipFirstLine = c.skipFirstLine;
    const std::string path = WriteFile(bytes);
    ExpectReadAheadAsReference(path, kKey, options);
  }
}

// A wrong key deciphers to garbage, which must be the same garbage, with the same verdict.
TEST_F(DecipheredChunksTest, WrongKeyGivesTheSameGarbage) {
  std::string bytes;
  ASSERT_TRUE(EncipherTable(GeneratedRows(60000, 7, 11, 0), kKey, &bytes));
  bytes.resize(bytes.size() - 5);
  const std::string path = WriteFile(bytes);
  ExpectReadAheadAsReference(path, "another-key", CsvReadOptions());
  EXPECT_FALSE(ReadStates<ReadAheadCsvReader>(path, "another-key", CsvReadOptions())
                   .front()
                   .deciphersToText);
}

// Reading the process's own memory from address 0 opens as a regular file and fails at the first
// read (EIO): every reader must say so after the same row, with the same error.
TEST_F(DecipheredChunksTest, FailedReadIsReportedAtTheSameRow) {
  EncryptedCsvReader probe;
  if (!probe.Open("/proc/self/mem", kKey, CsvReadOptions())) {
    GTEST_SKIP() << "/proc/self/mem does not open here";
  }
  for (bool skipFirstLine : {false, true}) {
    SCOPED_TRACE(skipFirstLine ? "header skipped" : "no header");
    CsvReadOptions options;
    options.skipFirstLine = skipFirstLine;
    ExpectReadAheadAsReference("/proc/self/mem", kKey, options);
    const std::vector<RowState> states =
        ReadStates<ReadAheadCsvReader>("/proc/self/mem", kKey, options);
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.front().readFailed);
    EXPECT_NE(states.front().readError, 0);
  }
}

}  // namespace
}  // namespace tkb
