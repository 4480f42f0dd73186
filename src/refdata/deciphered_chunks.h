// DecipheredChunks reads an enciphered table file and gives its deciphered bytes as chunks of
// kChunkSize bytes, in order: every chunk full but the last, which is shorter (perhaps empty) and
// ends the data, at the end of the file or where a read failed. Read ahead (when asked, for a file
// larger than the spans it holds ahead), it reads and deciphers spans of many chunks on a thread
// of its own (ReadAheadThread), a few spans ahead of its caller, so that deciphering goes on
// beside the caller's cutting of rows; otherwise it reads one chunk at a time when asked. The
// chunks are the same either way, and so is the chunk a failed read ends them at.
//
// A partial last cipher block (a file cut short) deciphers to garbage; it is deciphered as a
// reader of one chunk at a time into one buffer would decipher it, completed by the bytes that
// the chunk before left at the same places (NUL bytes when there was none), so that even the
// garbage is the same.
//
// Use: construct with a file open for reading, which this then owns and closes, and the key (not
// empty); call Next until it gives the last chunk, and not after. Not copyable; one caller thread.
#ifndef TKBGROUP_REFDATA_DECIPHERED_CHUNKS_H_
#define TKBGROUP_REFDATA_DECIPHERED_CHUNKS_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "refdata/blowfish_cipher.h"
#include "refdata/read_ahead_thread.h"

namespace tkb {

class DecipheredChunks {
 public:
  static constexpr int32_t kChunkSize = 4096;

  struct Chunk {
    const uint8_t* bytes = nullptr;  // valid until the next Next
    int32_t count = 0;               // kChunkSize but in the last chunk
    bool readFailed = false;         // the last chunk ended at a failed read
    int readError = 0;               // that read's errno value
  };

  DecipheredChunks(std::FILE* file, const std::string& key, bool readAhead);
  ~DecipheredChunks();
  DecipheredChunks(const DecipheredChunks&) = delete;
  DecipheredChunks& operator=(const DecipheredChunks&) = delete;

  Chunk Next();

 private:
  // Consecutive chunks of the file, deciphered; `count` bytes of them, all chunks full unless the
  // span ended the data.
  struct Span {
    std::vector<uint8_t> bytes;
    size_t count = 0;
    bool ended = false;
    bool readFailed = false;
    int readError = 0;
  };

  // Reads and deciphers the next span; true when it ended the data. Only the reading side calls
  // it: the read-ahead thread, or the caller without one.
  bool FillSpan(Span* span);
  void DecipherSpan(Span* span);

  // The reading side's: its own cipher, as the caller's fields would share a cache line with the
  // end of a cipher beside them, which deciphering reads all the time.
  std::FILE* const file_;
  const bool readingAhead_;  // asked to, and the file is large enough to gain by it
  const size_t spanSize_;
  BlowfishCipher cipher_;
  // The last chunk of the span read before, which a partial block at the start of the next span
  // is completed from; read ahead, that span's memory may already be filled again.
  std::vector<uint8_t> previousChunk_;

  // The caller's.
  alignas(64) std::unique_ptr<Span> span_;
  size_t offset_ = 0;  // in span_

  std::unique_ptr<ReadAheadThread<Span>> readAhead_;  // last: its thread stops before the rest goes
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_DECIPHERED_CHUNKS_H_
