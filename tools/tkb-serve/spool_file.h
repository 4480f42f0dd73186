// SpoolFile is an unnamed temporary file that holds bytes the server would otherwise keep in
// memory until it can pass them on: an upload until it is grouped, the output files of a batch
// until they are sent. It is created in $TMPDIR (else /tmp) without a name (or its name removed
// at once), so nothing is left behind however the process ends, and no request can name it.
// Every call reports failure; after one the file is of no further use. One thread at a time.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_SPOOL_FILE_H_
#define TKBGROUP_TOOLS_TKB_SERVE_SPOOL_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace tkbtool {

class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // False with *error set when no temporary file can be made.
  bool Open(std::string* error);

  // Appends the bytes; false (with error() set) when they cannot all be written.
  bool Append(const char* data, size_t size);
  bool Append(const std::string& bytes) { return Append(bytes.data(), bytes.size()); }

  // Flushes what was appended and goes back to the start for reading; false when it cannot.
  bool Rewind();

  // Reads up to `size` bytes at the current position into *bytes (replacing them); false at the
  // end, or when the read fails (error() set).
  bool Read(size_t size, std::string* bytes);

  // The open file, for a reader of its own after Rewind().
  FILE* file() const { return file_; }
  uint64_t size() const { return size_; }
  // Why the last call failed.
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* what);

  FILE* file_ = nullptr;
  uint64_t size_ = 0;
  std::string error_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_SPOOL_FILE_H_
