#include "wire.h"

#include <cstring>

namespace tkbtool {

void PutU64(uint64_t value, std::string* wire) {
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  wire->append(bytes, 8);
}

void PutText(const std::string& text, std::string* wire) {
  PutU64(text.size(), wire);
  wire->append(text);
}

bool WireReader::U64(uint64_t* value) {
  if (wire_.size() - position_ < 8) return false;
  std::memcpy(value, wire_.data() + position_, 8);
  position_ += 8;
  return true;
}

bool WireReader::Text(std::string* text) {
  uint64_t size;
  if (!U64(&size) || wire_.size() - position_ < size) return false;
  text->assign(wire_, position_, size);
  position_ += size;
  return true;
}

}  // namespace tkbtool
