#include "csv.h"

#include <cerrno>
#include <cstring>

namespace tkbtool {

bool InputStream::Fill() {
  position_ = 0;
  size_ = 0;
  // After a failure the stream stays ended: a later read could succeed past the bytes lost.
  if (readError_ != 0) return false;
  errno = 0;
  size_ = std::fread(buffer_, 1, sizeof(buffer_), file_);
  if (size_ < sizeof(buffer_) && std::ferror(file_)) readError_ = errno != 0 ? errno : EIO;
  if (digest_ != nullptr) digest_->Add(buffer_, size_);
  return size_ > 0;
}

bool InputStream::ReadLine(std::string* line) {
  line->clear();
  if (position_ == size_ && !Fill()) return false;
  // Whole runs of the buffer up to the line end: the parent process reads every request of a
  // run, so this loop bounds the rate of all its workers together.
  for (;;) {
    const char* start = buffer_ + position_;
    const size_t available = size_ - position_;
    const void* end = std::memchr(start, '\n', available);
    if (end != nullptr) {
      const size_t length = static_cast<size_t>(static_cast<const char*>(end) - start);
      line->append(start, length);
      position_ += length + 1;
      bytesRead_ += length + 1;
      break;
    }
    line->append(start, available);
    position_ = size_;
    bytesRead_ += available;
    if (!Fill()) break;  // a last line without its line end
  }
  ++lineNumber_;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void InputStream::SkipByteOrderMark() {
  static const char kMark[] = "\xEF\xBB\xBF";
  if (position_ == size_ && !Fill()) return;
  // A first read of a file or pipe fills the buffer up to the end of the input, so a mark is
  // never split across two reads.
  if (size_ - position_ >= 3 && std::memcmp(buffer_ + position_, kMark, 3) == 0) {
    position_ += 3;
    bytesRead_ += 3;
  }
}

// Passes over lines that hold nothing (an LF or CR-LF alone, such as a blank line left at the end
// of a file), starting at the byte c; returns the first byte after them.
int InputStream::SkipEmptyLines(int c) {
  for (;;) {
    if (c == '\r' && (Peek() == '\n' || Peek() < 0)) c = Next();
    if (c != '\n') return c;
    ++lineNumber_;
    c = Next();
  }
}

bool InputStream::ReadRecord(std::vector<std::string>* fields, uint64_t* firstLine) {
  fields->clear();
  unclosedQuoteLine_ = 0;
  int c = SkipEmptyLines(Next());
  if (c < 0) return false;
  *firstLine = lineNumber_ + 1;
  fields->emplace_back();
  bool quoted = false;
  bool fieldStart = true;   // nothing of the current field read yet
  size_t quotedLength = 0;  // the current field's length when its quotes closed
  uint64_t quoteLine = 0;
  for (; c >= 0; c = Next()) {
    std::string& field = fields->back();
    if (quoted) {
      if (c == '"') {
        if (Peek() == '"') {
          Next();
          field.push_back('"');
        } else {
          quoted = false;
          quotedLength = field.size();
        }
      } else {
        if (c == '\n') ++lineNumber_;
        field.push_back(static_cast<char>(c));
      }
      continue;
    }
    if (c == '"' && fieldStart) {
      quoted = true;
      quoteLine = lineNumber_ + 1;
    } else if (c == delimiter_) {
      fields->emplace_back();
      quotedLength = 0;
    } else if (c == '\n') {
      break;
    } else {
      field.push_back(static_cast<char>(c));
    }
    fieldStart = c == delimiter_;
  }
  if (quoted) unclosedQuoteLine_ = quoteLine;
  ++lineNumber_;
  // The CR of a CR-LF line end, but not one inside the quotes.
  std::string& last = fields->back();
  if (last.size() > quotedLength && last.back() == '\r') last.pop_back();
  return true;
}

void AppendCsvField(const std::string& field, std::string* out) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out->append(field);
    return;
  }
  out->push_back('"');
  for (char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

void AppendCsvRow(const std::vector<std::string>& fields, std::string* out) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out->push_back(',');
    AppendCsvField(fields[i], out);
  }
  out->push_back('\n');
}

}  // namespace tkbtool
