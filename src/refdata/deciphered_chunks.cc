#include "refdata/deciphered_chunks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tkb {
namespace {

// Large enough that handing a span over costs little beside deciphering it, small enough that the
// caller starts soon and the spans in flight stay a small part of a large table.
constexpr size_t kChunksPerSpan = 32;
constexpr size_t kSpansAhead = 4;

// A file that the spans ahead would hold whole gains less from a thread than it costs to start
// one and to fill the spans.
bool WorthReadingAhead(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 &&
         status.st_size >
             static_cast<off_t>(kSpansAhead * kChunksPerSpan * DecipheredChunks::kChunkSize);
}

}  // namespace

DecipheredChunks::DecipheredChunks(std::FILE* file, const std::string& key, bool readAhead)
    : file_(file),
      readingAhead_(readAhead && WorthReadingAhead(file)),
      spanSize_(readingAhead_ ? kChunksPerSpan * kChunkSize : kChunkSize),
      previousChunk_(readingAhead_ ? kChunkSize : 0) {
  cipher_.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  // The spans are the only buffering needed.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (readingAhead_) {
    readAhead_ = std::make_unique<ReadAheadThread<Span>>(
        kSpansAhead, [this](Span* span) { return FillSpan(span); });
  }
}

DecipheredChunks::~DecipheredChunks() {
  readAhead_.reset();  // the thread reads the file
  std::fclose(file_);
}

DecipheredChunks::Chunk DecipheredChunks::Next() {
  if (!span_ || (offset_ == span_->count && !span_->ended)) {
    if (readAhead_) {
      span_ = readAhead_->Take(std::move(span_));
    } else {
      if (!span_) span_ = std::make_unique<Span>();
      FillSpan(span_.get());
    }
    offset_ = 0;
  }
  Chunk chunk;
  chunk.bytes = span_->bytes.data() + offset_;
  chunk.count = static_cast<int32_t>(std::min<size_t>(kChunkSize, span_->count - offset_));
  offset_ += static_cast<size_t>(chunk.count);
  if (chunk.count < kChunkSize) {
    chunk.readFailed = span_->readFailed;
    chunk.readError = span_->readError;
  }
  return chunk;
}

bool DecipheredChunks::FillSpan(Span* span) {
  span->bytes.resize(spanSize_);
  span->count = std::fread(span->bytes.data(), 1, spanSize_, file_);
  span->ended = span->count < spanSize_;  // the end of the file or a read error: no further reads
  span->readFailed = span->ended && std::ferror(file_) != 0;
  span->readError = span->readFailed ? errno : 0;
  DecipherSpan(span);
  if (!span->ended && readingAhead_) {
    std::memcpy(previousChunk_.data(), span->bytes.data() + span->count - kChunkSize, kChunkSize);
  }
  return span->ended;
}

void DecipheredChunks::DecipherSpan(Span* span) {
  constexpr size_t kBlock = BlowfishCipher::kBlockSize;
  uint8_t* bytes = span->bytes.data();
  const size_t wholeBlocks = span->count / kBlock * kBlock;
  cipher_.DecryptBuffer(bytes, bytes, wholeBlocks);
  if (wholeBlocks == span->count) return;

  // The partial block lies in the span's last chunk; the bytes after it are taken from the same
  // places of the chunk before, as one buffer refilled chunk by chunk would hold them.
  const size_t chunkStart = span->count / kChunkSize * kChunkSize;
  const uint8_t* before = chunkStart > 0   ? bytes + chunkStart - kChunkSize
                          : !readingAhead_ ? bytes  // one buffer: they are in place
                                           : previousChunk_.data();
  const size_t tailStart = span->count - chunkStart;
  const size_t tailEnd = wholeBlocks + kBlock - chunkStart;
  if (before != bytes + chunkStart) {
    std::memcpy(bytes + chunkStart + tailStart, before + tailStart, tailEnd - tailStart);
  }
  cipher_.DecryptBuffer(bytes + wholeBlocks, bytes + wholeBlocks, kBlock);
}

}  // namespace tkb
