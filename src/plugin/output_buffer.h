// OutputBuffer is the bounded character sink behind the response and the schema: characters go
// straight into the host's buffer, those beyond its capacity are dropped but still counted, so
// the final count tells the host how large a buffer would have held the whole text.
//
// The count stops at a limit, by default the largest count the host interface can return: a
// text that long can never be handed over whole, and a count that ran on would wrap and make a
// cut text look whole. Once full() the writers may stop producing.
//
// The caller owns the buffer and must keep it alive while the OutputBuffer is used. A null buffer
// is treated as one of capacity 0: nothing is ever stored.
#ifndef TKBGROUP_PLUGIN_OUTPUT_BUFFER_H_
#define TKBGROUP_PLUGIN_OUTPUT_BUFFER_H_

#include <cstddef>
#include <cstdint>

#include "plugin/text_bytes.h"

namespace tkb {

class OutputBuffer {
 public:
  static constexpr uint32_t kCountLimit = UINT32_MAX;

  // `countLimit` is lowered only by tests; the capacity must not exceed it.
  OutputBuffer(char* buffer, uint32_t capacity, uint32_t countLimit = kCountLimit)
      : buffer_(buffer), capacity_(buffer == nullptr ? 0 : capacity), countLimit_(countLimit) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void Put(char c) {
    if (count_ < capacity_) buffer_[count_] = c;
    if (count_ < countLimit_) ++count_;
  }

  // The same as Put of every byte of [data, data + size), with one test of the bounds.
  void Write(const char* data, uint32_t size) {
    if (size == 0) return;
    if (count_ < capacity_) {
      const uint32_t room = capacity_ - count_;
      CopyText(buffer_ + count_, data, size < room ? size : room);
    }
    const uint64_t count = static_cast<uint64_t>(count_) + size;
    count_ = count < countLimit_ ? static_cast<uint32_t>(count) : countLimit_;
  }

  // The place for the next `size` bytes, counted as written: the caller stores them there. Null,
  // and nothing counted, when they would not all fit the capacity (the caller then writes them
  // as it would otherwise).
  char* Reserve(size_t size) {
    if (count_ > capacity_ || size > capacity_ - count_) return nullptr;
    char* place = buffer_ + count_;
    count_ += static_cast<uint32_t>(size);
    return place;
  }

  // Terminates the text, once, after the last Put. A text that fitted gets a NUL after it and the
  // count grows by one; a text that did not fit has its last stored character replaced by the
  // NUL and the count stays the full length. Returns the count.
  uint32_t Finish() {
    if (capacity_ == 0) return count_;
    if (count_ < capacity_) {
      buffer_[count_] = '\0';
      ++count_;
    } else {
      buffer_[capacity_ - 1] = '\0';
    }
    return count_;
  }

  uint32_t count() const { return count_; }
  // The count has reached its limit: nothing more will ever change the host's text or count.
  bool full() const { return count_ == countLimit_; }

 private:
  char* const buffer_;
  const uint32_t capacity_;
  const uint32_t countLimit_;
  uint32_t count_ = 0;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_OUTPUT_BUFFER_H_
