#include "refdata/encrypted_csv_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "refdata/table_packer.h"

namespace tkb {
namespace {

// Opens `path` for reading when it names a regular file; null with *error set (see openError)
// otherwise. The open does not block, so that a FIFO named as a table is refused instead of
// waiting for a writer for ever.
std::FILE* OpenRegularFile(const std::string& path, int* error) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  struct stat status;
  *error = fstat(fd, &status) != 0    ? errno
           : S_ISDIR(status.st_mode)  ? EISDIR
           : !S_ISREG(status.st_mode) ? ENODEV
                                      : 0;
  std::FILE* file = *error == 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr && *error == 0) *error = errno;
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

EncryptedCsvReader::~EncryptedCsvReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool EncryptedCsvReader::Open(const std::string& path, const std::string& key,
                              CsvReadOptions options) {
  if (!cipher_.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size())) {
    openError_ = EINVAL;
    return false;
  }
  if (file_ != nullptr) std::fclose(file_);
  file_ = OpenRegularFile(path, &openError_);
  options_ = options;
  position_ = 0;
  count_ = 0;
  fieldCount_ = 0;
  readFailed_ = false;
  readError_ = 0;
  firstChunk_ = true;
  deciphersToText_ = true;
  rowNumber_ = 0;
  ended_ = file_ == nullptr;
  if (file_ == nullptr) return false;
  // The reader's own chunks are the only buffering needed.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (!options_.skipFirstLine) return true;

  ReadChunk();
  const void* lineEnd = count_ > 0 ? std::memchr(buffer_, '\n', count_) : nullptr;
  position_ = lineEnd == nullptr
                  ? count_
                  : static_cast<int32_t>(static_cast<const uint8_t*>(lineEnd) - buffer_ + 1);
  if (count_ > 0) rowNumber_ = 1;
  return true;
}

void EncryptedCsvReader::ReadChunk() {
  size_t got = std::fread(buffer_, 1, kChunkSize, file_);
  count_ = static_cast<int32_t>(got);
  if (count_ < kChunkSize) {
    ended_ = true;  // end of file or a read error: no further reads
    readFailed_ = std::ferror(file_) != 0;
    if (readFailed_) readError_ = errno;
  }
  if (count_ > 0) {
    // A partial last block is deciphered with whatever the buffer held after it; only the
    // first count_ bytes are ever scanned.
    size_t blocks = (static_cast<size_t>(count_) - 1) / BlowfishCipher::kBlockSize + 1;
    cipher_.DecryptBuffer(buffer_, buffer_, blocks * BlowfishCipher::kBlockSize);
  }
  if (firstChunk_) {
    // The first chunk is enough to tell text from what a wrong key makes of it.
    const char* text = reinterpret_cast<const char*>(buffer_);
    size_t length = static_cast<size_t>(count_);
    if (ended_) length -= FillLength(text, length);
    deciphersToText_ = IsText(text, length, !ended_);
    firstChunk_ = false;
  }
}

std::string* EncryptedCsvReader::AddField() {
  if (static_cast<size_t>(fieldCount_) == row_.size()) row_.emplace_back();
  std::string* field = &row_[fieldCount_++];
  field->clear();
  return field;
}

bool EncryptedCsvReader::ScanChunk(bool* inQuotes, std::string** field) {
  const char quote = options_.quote;
  const char separator = options_.separator;
  const char* bytes = reinterpret_cast<const char*>(buffer_);
  while (position_ < count_) {
    // Copy the run of ordinary bytes up to the next byte that means something in this state.
    int32_t runEnd = position_;
    if (*inQuotes) {
      while (runEnd < count_ && bytes[runEnd] != quote) ++runEnd;
    } else {
      while (runEnd < count_) {
        char c = bytes[runEnd];
        if (c == quote || c == separator || c == '\n') break;
        ++runEnd;
      }
    }
    (*field)->append(bytes + position_, runEnd - position_);
    position_ = runEnd;
    if (position_ == count_) break;

    char c = bytes[position_++];
    if (c == quote) {
      *inQuotes = !*inQuotes;
    } else if (c == separator) {
      *field = AddField();
    } else {
      return true;  // an LF outside quotes
    }
  }
  return false;
}

int EncryptedCsvReader::NextRow() {
  int fields = ReadRow();
  if (fields > 0) ++rowNumber_;
  return fields;
}

int EncryptedCsvReader::ReadRow() {
  fieldCount_ = 0;
  if (file_ == nullptr) return 0;
  std::string* field = AddField();
  bool inQuotes = false;
  for (;;) {
    if (position_ >= count_ && !ended_) {
      position_ = 0;
      ReadChunk();
    }
    if (ScanChunk(&inQuotes, &field)) return fieldCount_;
    // A full chunk may be followed by more of the same row; anything shorter ended the data.
    if (count_ == kChunkSize && !ended_) continue;
    if (field->empty()) fieldCount_ = 0;
    return fieldCount_;
  }
}

}  // namespace tkb
