// The byte form in which the batch host's processes hand records to one another over pipes
// (batches, results, summaries, a comparison's groupings): numbers as 64-bit words, texts as
// their length and bytes, so that any byte may stand in them. Both ends are the same program.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_WIRE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_WIRE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tkbtool {

void PutU64(uint64_t value, std::string* wire);
void PutText(const std::string& text, std::string* wire);

// Reads back what PutU64 and PutText wrote, in order; every read checks the bytes left, so a
// false result means a damaged or cut wire. The wire must outlive the reader.
class WireReader {
 public:
  explicit WireReader(const std::string& wire) : wire_(wire) {}
  WireReader(const WireReader&) = delete;
  WireReader& operator=(const WireReader&) = delete;

  bool U64(uint64_t* value);
  bool Text(std::string* text);
  bool AtEnd() const { return position_ == wire_.size(); }

 private:
  const std::string& wire_;
  size_t position_ = 0;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_WIRE_H_
