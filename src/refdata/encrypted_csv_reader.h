// EncryptedCsvReader streams one enciphered table file as rows of text fields. It reads the file
// in 4096-byte chunks, deciphers each chunk in place and cuts it into rows with a quote-aware
// tokenizer; it never holds the whole file and never writes one.
//
// Use: construct, Open once, call NextRow until it returns a field count the caller does not
// want. Fields are byte strings (no trimming, no character-set conversion); the references that
// Field returns stay valid until the next NextRow or the reader's destruction. Not copyable.
#ifndef TKBGROUP_REFDATA_ENCRYPTED_CSV_READER_H_
#define TKBGROUP_REFDATA_ENCRYPTED_CSV_READER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "refdata/blowfish_cipher.h"

namespace tkb {

struct CsvReadOptions {
  bool skipFirstLine = false;  // drop everything up to the first LF of the first chunk
  char separator = ',';
  char quote = '"';
};

class EncryptedCsvReader {
 public:
  static constexpr int32_t kChunkSize = 4096;

  EncryptedCsvReader() = default;
  ~EncryptedCsvReader();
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
  // Reads and deciphers the next chunk; a short read marks the end of the file.
  void ReadChunk();
  int ReadRow();
  // Appends a new empty field to the row, reusing a string left from an earlier row.
  std::string* AddField();
  // Consumes bytes of the current chunk into the row. True when a row-ending LF was met.
  bool ScanChunk(bool* inQuotes, std::string** field);

  BlowfishCipher cipher_;
  std::FILE* file_ = nullptr;
  bool ended_ = true;
  bool readFailed_ = false;
  int openError_ = 0;
  int readError_ = 0;
  bool firstChunk_ = true;
  bool deciphersToText_ = true;
  uint64_t rowNumber_ = 0;
  int32_t position_ = 0;
  int32_t count_ = 0;
  uint8_t buffer_[kChunkSize] = {};
  std::vector<std::string> row_;  // the first fieldCount_ entries are the current row
  int fieldCount_ = 0;
  CsvReadOptions options_;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_ENCRYPTED_CSV_READER_H_
