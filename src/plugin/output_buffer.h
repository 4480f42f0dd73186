// OutputBuffer is the bounded character sink behind the response and the schema: characters go
// straight into the host's buffer, those beyond its capacity are dropped but still counted, so
// the final count tells the host how large a buffer would have held the whole text.
//
// The caller owns the buffer and must keep it alive while the OutputBuffer is used. A null buffer
// is treated as one of capacity 0: nothing is ever stored.
#ifndef TKBGROUP_PLUGIN_OUTPUT_BUFFER_H_
#define TKBGROUP_PLUGIN_OUTPUT_BUFFER_H_

#include <cstdint>

namespace tkb {

class OutputBuffer {
 public:
  OutputBuffer(char* buffer, uint32_t capacity)
      : buffer_(buffer), capacity_(buffer == nullptr ? 0 : capacity) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void Put(char c) {
    if (count_ < capacity_) buffer_[count_] = c;
    ++count_;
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

 private:
  char* const buffer_;
  const uint32_t capacity_;
  uint32_t count_ = 0;
};

}  // namespace tkb

#endif  // TKBGROUP_PLUGIN_OUTPUT_BUFFER_H_
