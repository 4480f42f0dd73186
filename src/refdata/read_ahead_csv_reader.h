// ReadAheadCsvReader gives the rows of one enciphered table, as EncryptedCsvReader does, while a
// thread of its own (ReadAheadThread) cuts the rows that follow, some blocks of rows ahead of its
// caller, from chunks deciphered ahead on another. Loading a large table then costs about the
// greatest of the deciphering, the cutting and the indexing instead of their sum.
//
// Use it as an EncryptedCsvReader: construct, Open once, call NextRow until it returns a field
// count the caller does not want. Every answer is the one that reader would give at the same
// row: ReadFailed tells whether a read failed before the rows taken so far, not whether one
// failed further ahead. When no thread can be started, the rows are read on the calling thread.
// A failure of the reading thread (memory) is thrown from NextRow, as the reader would throw it.
// The destructor stops the reading thread wherever it is. Not copyable; one caller thread.
#ifndef TKBGROUP_REFDATA_READ_AHEAD_CSV_READER_H_
#define TKBGROUP_REFDATA_READ_AHEAD_CSV_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "refdata/encrypted_csv_reader.h"
#include "refdata/read_ahead_thread.h"

namespace tkb {

class ReadAheadCsvReader {
 public:
  ReadAheadCsvReader() = default;
  ~ReadAheadCsvReader();
  ReadAheadCsvReader(const ReadAheadCsvReader&) = delete;
  ReadAheadCsvReader& operator=(const ReadAheadCsvReader&) = delete;

  // As EncryptedCsvReader::Open; the reading thread starts once the file is open.
  bool Open(const std::string& path, const std::string& key, CsvReadOptions options);

  int openError() const { return reader_.openError(); }

  // As EncryptedCsvReader::NextRow, and the reader's state after the same row.
  int NextRow();
  bool ReadFailed() const;
  int readError() const { return readError_; }
  bool DeciphersToText() const { return deciphersToText_; }
  uint64_t rowNumber() const { return rowNumber_; }
  int FieldCount() const { return fieldCount_; }
  // 0 <= index < FieldCount(); valid until the next NextRow.
  const std::string& Field(int index) const { return rowFields_[index]; }

 private:
  // Rows as the reading thread hands them over: their fields one after another, the first
  // fieldsUsed of `fields` (the others are kept for their memory), cut straight into them. The
  // caller reads the fields in the block, which is not given back to be filled again before the
  // next row is taken.
  struct Block {
    std::vector<std::string> fields;
    size_t fieldsUsed = 0;
    std::vector<int> fieldCounts;  // of each row; 0 is the end of the data
    std::vector<uint64_t> rowNumbers;
    // The reader's state as of the last row: how many rows had been read when a read first
    // failed, that read's error, and whether the file deciphers to text.
    uint64_t failedAt = UINT64_MAX;
    int readError = 0;
    bool deciphersToText = true;
    void Clear() {
      fieldsUsed = 0;
      fieldCounts.clear();
      rowNumbers.clear();
    }
  };

  // Fills `block` from the reader; true when the data ended in it. The reading thread's.
  bool FillBlock(Block* block);
  void Stop();
  // The reader's state before its first row.
  void TakeReaderState();

  EncryptedCsvReader reader_;
  // The reading thread's; apart from the caller's below, so that the two threads do not write
  // one cache line at every row.
  uint64_t rowsRead_ = 0;
  uint64_t readFailedAt_ = UINT64_MAX;

  // The caller's side.
  alignas(64) std::unique_ptr<Block> current_;
  size_t nextRow_ = 0;    // in current_
  size_t nextField_ = 0;  // in current_
  bool ended_ = false;
  uint64_t rowsTaken_ = 0;
  uint64_t failedAfter_ = UINT64_MAX;  // ReadFailed once rowsTaken_ reaches it
  int readError_ = 0;
  bool deciphersToText_ = true;
  uint64_t rowNumber_ = 0;
  const std::string* rowFields_ = nullptr;  // in current_
  int fieldCount_ = 0;

  // Last: its thread, which fills blocks from reader_, stops before the rest is destroyed.
  std::unique_ptr<ReadAheadThread<Block>> readAhead_;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_READ_AHEAD_CSV_READER_H_
