#include "refdata/encrypted_csv_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

bool EncryptedCsvReader::Open(const std::string& path, const std::string& key,
                              CsvReadOptions options) {
  chunks_.reset();
  if (key.empty()) {  // no cipher schedule
    openError_ = EINVAL;
    return false;
  }
  std::FILE* file = OpenRegularFile(path, &openError_);
  options_ = options;
  position_ = 0;
  count_ = 0;
  fieldCount_ = 0;
  readFailed_ = false;
  readError_ = 0;
  firstChunk_ = true;
  deciphersToText_ = true;
  rowNumber_ = 0;
  ended_ = file == nullptr;
  if (file == nullptr) return false;
  chunks_ = std::make_unique<DecipheredChunks>(file, key, options_.decipherAhead);
  if (!options_.skipFirstLine) return true;

  ReadChunk();
  const void* lineEnd = count_ > 0 ? std::memchr(chunk_, '\n', count_) : nullptr;
  position_ = lineEnd == nullptr
                  ? count_
                  : static_cast<int32_t>(static_cast<const uint8_t*>(lineEnd) - chunk_ + 1);
  if (count_ > 0) rowNumber_ = 1;
  return true;
}

void EncryptedCsvReader::ReadChunk() {
  const DecipheredChunks::Chunk chunk = chunks_->Next();
  chunk_ = chunk.bytes;
  count_ = chunk.count;
  if (count_ < kChunkSize) {
    ended_ = true;  // end of file or a read error: no further reads
    readFailed_ = chunk.readFailed;
    if (readFailed_) readError_ = chunk.readError;
  }
  if (firstChunk_) {
    // The first chunk is enough to tell text from what a wrong key makes of it.
    const char* text = reinterpret_cast<const char*>(chunk_);
    size_t length = static_cast<size_t>(count_);
    if (ended_) length -= FillLength(text, length);
    deciphersToText_ = IsText(text, length, !ended_);
    firstChunk_ = false;
  }
}

std::string* EncryptedCsvReader::AddField() {
  const size_t index = firstField_ + static_cast<size_t>(fieldCount_++);
  if (index == fields_->size()) fields_->emplace_back();
  std::string* field = &(*fields_)[index];
  field->clear();
  return field;
}

bool EncryptedCsvReader::ScanChunk(bool* inQuotes, std::string** field) {
  const char quote = options_.quote;
  const char separator = options_.separator;
  const char* bytes = reinterpret_cast<const char*>(chunk_);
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

int EncryptedCsvReader::NextRow() { return NextRowInto(&row_, 0); }

int EncryptedCsvReader::NextRowInto(std::vector<std::string>* fields, size_t first) {
  fields_ = fields;
  firstField_ = first;
  int count = ReadRow();
  if (count > 0) ++rowNumber_;
  return count;
}

int EncryptedCsvReader::ReadRow() {
  fieldCount_ = 0;
  if (!chunks_) return 0;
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
