// RFC 4180 CSV reading and writing for the batch host. The reader streams records from a file
// (a quoted field may hold separators, quotes written twice, and line ends); it never holds more
// than the current record, and takes another delimiter than the comma when told. A quote opens a
// quoted field only as the field's first character; elsewhere it is an ordinary character.
// Completely empty lines are not records. Writing quotes a field only when it needs it.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_CSV_H_
#define TKBGROUP_TOOLS_TKB_GROUP_CSV_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input_digest.h"

namespace tkbtool {

// Buffered reading of lines and CSV records from a FILE* the caller owns. A read that fails ends
// the input there, as its end would; the caller tells the two apart with readError() after every
// read that comes back short or false, and must not take what was read as the whole input.
class InputStream {
 public:
  // `delimiter` separates the fields of a CSV record (a comma unless the extract was saved with
  // another, such as ';' by spreadsheets of some locales).
  explicit InputStream(FILE* file, char delimiter = ',') : file_(file), delimiter_(delimiter) {}
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The next line without its line end ("\n" or "\r\n"); false at the end of the input.
  bool ReadLine(std::string* line);

  // Drops a UTF-8 byte-order mark at the current position: spreadsheet programs put one at the
  // start of the files they save, and it would otherwise become part of the first header name.
  void SkipByteOrderMark();

  // The next CSV record; false at the end of the input. *firstLine is the 1-based number of the
  // line the record starts on.
  bool ReadRecord(std::vector<std::string>* fields, uint64_t* firstLine);

  // The line on which a quote opened that the last record read never closed, or 0. Such a
  // record holds the whole rest of the input; the next ReadRecord finds the end.
  uint64_t unclosedQuoteLine() const { return unclosedQuoteLine_; }

  // The errno of the read that failed, or 0 while every read has succeeded.
  int readError() const { return readError_; }

  uint64_t bytesRead() const { return bytesRead_; }
  uint64_t lineNumber() const { return lineNumber_; }

  // Hands every byte read from the file from now on to `digest` (which must outlive the stream),
  // as read, so that a run can record what its input was.
  void DigestInto(InputDigest* digest) { digest_ = digest; }

 private:
  // The next byte, or -1 at the end.
  int Next() {
    if (position_ == size_ && !Fill()) return -1;
    ++bytesRead_;
    return static_cast<unsigned char>(buffer_[position_++]);
  }
  int Peek() {
    if (position_ == size_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[position_]);
  }
  bool Fill();
  int SkipEmptyLines(int c);

  FILE* file_;
  const char delimiter_;
  char buffer_[1 << 16];
  size_t position_ = 0;
  size_t size_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t lineNumber_ = 0;  // lines completed so far
  uint64_t unclosedQuoteLine_ = 0;
  int readError_ = 0;
  InputDigest* digest_ = nullptr;
};

// Appends `field` to *out, quoted when it holds a comma, a quote, CR or LF.
void AppendCsvField(const std::string& field, std::string* out);

// Appends the fields joined by commas and a final "\n".
void AppendCsvRow(const std::vector<std::string>& fields, std::string* out);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_CSV_H_
