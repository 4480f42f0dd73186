// SHA-256 of byte streams, for the provenance the hosts record: which reference data and which
// inputs a result was made from. Feed bytes with Add in as many pieces as convenient; HexDigest
// ends the stream.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SHA256_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SHA256_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tkbtool {

class Sha256 {
 public:
  // `useProcessorExtensions` false keeps to the portable code (the tests compare the two).
  explicit Sha256(bool useProcessorExtensions = true);

  void Add(const void* data, size_t size);

  // The digest of everything added, as 64 lower-case hexadecimal digits. The object must not be
  // used afterwards.
  std::string HexDigest();

 private:
  void Compress(const uint8_t* block);

  uint32_t state_[8];
  uint8_t block_[64];
  bool useProcessorExtensions_;
  size_t blockSize_ = 0;
  uint64_t totalBytes_ = 0;
};

// The digest of a whole file, read in chunks. False with *error set (the file and the reason)
// when it cannot be read.
bool Sha256OfFile(const std::string& path, std::string* hexDigest, std::string* error);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SHA256_H_
