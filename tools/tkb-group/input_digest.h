// InputDigest computes the SHA-256 of an input as it is read. Once started, it hashes on a thread
// of its own: the reading thread of tkb-group bounds the rate of all its workers, and hashing
// there would slow every run with several jobs. Add then copies the bytes and returns at once
// unless some megabytes wait to be hashed already, in which case it waits for room.
//
// Before Start, Add hashes the bytes itself. The caller starts the thread only when the process
// will not fork again: a child forked while the hashing thread holds a lock (the allocator's,
// say) would find it held for ever. One thread adds; Finish (or the destructor) stops the
// hashing thread.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_INPUT_DIGEST_H_
#define TKBGROUP_TOOLS_TKB_GROUP_INPUT_DIGEST_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include "sha256.h"
#include "thread_annotations.h"

namespace tkbtool {

class InputDigest {
 public:
  InputDigest() = default;
  ~InputDigest();
  InputDigest(const InputDigest&) = delete;
  InputDigest& operator=(const InputDigest&) = delete;

  // Starts the hashing thread, if it has not started yet.
  void Start();

  void Add(const char* data, size_t size);

  // Waits until every byte added is hashed; the digest as 64 hexadecimal digits. Nothing may be
  // added afterwards.
  std::string Finish();

  uint64_t bytes() const { return bytes_; }

 private:
  void Hash();

  Sha256 sha_;  // used by the hashing thread once it has started
  uint64_t bytes_ = 0;
  Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::string> chunks_ GUARDED_BY(mutex_);
  size_t queuedBytes_ GUARDED_BY(mutex_) = 0;
  bool ended_ GUARDED_BY(mutex_) = false;
  std::thread hasher_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_INPUT_DIGEST_H_
