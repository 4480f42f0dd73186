// EncryptedCsvReader streams one enciphered table file as rows of text fields. It takes the file
// as deciphered 4096-byte chunks (DecipheredChunks, read ahead on a thread of their own when the
// options ask) and cuts them into rows with a quote-aware tokenizer; it never holds the whole file
// and never writes one.
//
// Use: construct, Open once, call NextRow until it returns a field count the caller does not
// want. Fields are byte strings (no trimming, no character-set conversion); the references that
// Field returns stay valid until the next NextRow or the reader's destruction. Not copyable.
#ifndef TKBGROUP_REFDATA_ENCRYPTED_CSV_READER_H_
#define TKBGROUP_REFDATA_ENCRYPTED_CSV_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "refdata/deciphered_chunks.h"

namespace tkb {

struct CsvReadOptions {
  bool skipFirstLine = false;  // drop everything up to the first LF of the first chunk
  char separator = ',';
  char quote = '"';
  // Read and decipher the file on a thread of its own, ahead of the cutting of rows. The rows and
  // every answer about them are the same either way.
  bool decipherAhead = false;
};

class EncryptedCsvReader {
 public:
  static constexpr int32_t kChunkSize = DecipheredChunks::kChunkSize;

  EncryptedCsvReader() = default;
  EncryptedCsvReader(const EncryptedCsvReader&) = delete;
  EncryptedCsvReader& operator=(const EncryptedCsvReader&) = delete;

  // False when the key is empty or the file cannot be opened for reading. Only a regular file
  // opens: a folder, a FIFO or a device is no table file (a FIFO would block the open, a device
  // may never end). An empty file opens.
  bool Open(const std::string& path, const std::string& key, CsvReadOptions options);

  // Why the last Open failed, as an errno value: ENOENT for a missing file, EISDIR for a folder,
  // ENODEV for anything else that is not a regular file, EINVAL for an empty key; 0 after an
  // Open that succeeded.
  int openError() const { return openError_; }

  // Reads the next row and returns its field count; 0 once the data has ended. A blank line is a
  // row of one empty field. At the end of the data, a last row whose last field is empty is
  // dropped (the fill after the final line end).
  int NextRow();
  // As NextRow, but the fields go to (*fields)[first], (*fields)[first + 1], ... instead of the
  // reader's own row, reusing the strings there and adding what is missing; Field then says
  // nothing of this row. For a caller that keeps many rows: each field is copied once, not twice.
  // first <= fields->size().
  int NextRowInto(std::vector<std::string>* fields, size_t first);

  // True once a read of the file failed. The data then ends there as at the end of the file, so
  // a caller that must not mistake a damaged read for a shorter table checks this at the end.
  bool ReadFailed() const { return readFailed_; }
  // The errno value of the read that failed, once ReadFailed().
  int readError() const { return readError_; }

  // False when the start of the file, deciphered, is not text (see IsText): the key does not
  // fit it, or it is no enciphered table. Known once the first row has been read.
  bool DeciphersToText() const { return deciphersToText_; }

  // The 1-based number of the row NextRow returned last among the file's rows, a skipped first
  // line counted; 0 before the first.
  uint64_t rowNumber() const { return rowNumber_; }

  int FieldCount() const { return fieldCount_; }
  // 0 <= index < FieldCount().
  const std::string& Field(int index) const { return row_[index]; }

 private:
  // Takes the next deciphered chunk; a short one marks the end of the data.
  void ReadChunk();
  int ReadRow();
  // Appends a new empty field to the row, reusing a string left from an earlier row.
  std::string* AddField();
  // Consumes bytes of the current chunk into the row. True when a row-ending LF was met.
  bool ScanChunk(bool* inQuotes, std::string** field);

  std::unique_ptr<DecipheredChunks> chunks_;  // null when not open
  bool ended_ = true;
  bool readFailed_ = false;
  int openError_ = 0;
  int readError_ = 0;
  bool firstChunk_ = true;
  bool deciphersToText_ = true;
  uint64_t rowNumber_ = 0;
  int32_t position_ = 0;
  int32_t count_ = 0;
  const uint8_t* chunk_ = nullptr;  // count_ bytes
  std::vector<std::string> row_;
  // The row being read: fieldCount_ entries of *fields_ from firstField_ (row_ from 0 for
  // NextRow).
  std::vector<std::string>* fields_ = &row_;
  size_t firstField_ = 0;
  int fieldCount_ = 0;
  CsvReadOptions options_;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_ENCRYPTED_CSV_READER_H_
