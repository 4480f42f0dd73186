#include "csv.h"

namespace tkbtool {

bool InputStream::Fill() {
  size_ = std::fread(buffer_, 1, sizeof(buffer_), file_);
  position_ = 0;
  return size_ > 0;
}

bool InputStream::ReadLine(std::string* line) {
  line->clear();
  int c = Next();
  if (c < 0) return false;
  while (c >= 0 && c != '\n') {
    line->push_back(static_cast<char>(c));
    c = Next();
  }
  ++lineNumber_;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool InputStream::ReadRecord(std::vector<std::string>* fields, uint64_t* firstLine) {
  fields->clear();
  int c = Next();
  if (c < 0) return false;
  *firstLine = lineNumber_ + 1;
  fields->emplace_back();
  bool quoted = false;
  for (; c >= 0; c = Next()) {
    std::string& field = fields->back();
    if (quoted) {
      if (c == '"') {
        if (Peek() == '"') {
          Next();
          field.push_back('"');
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++lineNumber_;
        field.push_back(static_cast<char>(c));
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->emplace_back();
    } else if (c == '\n') {
      break;
    } else {
      field.push_back(static_cast<char>(c));
    }
  }
  ++lineNumber_;
  std::string& last = fields->back();
  if (!last.empty() && last.back() == '\r') last.pop_back();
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
