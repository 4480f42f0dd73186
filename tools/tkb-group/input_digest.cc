#include "input_digest.h"

namespace tkbtool {
namespace {

// What may wait to be hashed before Add waits: enough to ride out a slow stretch of hashing.
constexpr size_t kMaxQueuedBytes = 8 << 20;

}  // namespace

InputDigest::~InputDigest() {
  if (hasher_.joinable()) Finish();
}

void InputDigest::Start() {
  if (!hasher_.joinable()) hasher_ = std::thread([this] { Hash(); });
}

void InputDigest::Add(const char* data, size_t size) {
  if (size == 0) return;
  bytes_ += size;
  if (!hasher_.joinable()) {
    sha_.Add(data, size);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queuedBytes_ < kMaxQueuedBytes; });
  chunks_.emplace_back(data, size);
  queuedBytes_ += size;
  changed_.notify_all();
}

std::string InputDigest::Finish() {
  if (hasher_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    hasher_.join();
  }
  return sha_.HexDigest();
}

void InputDigest::Hash() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ended_ || !chunks_.empty(); });
    if (chunks_.empty()) return;
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    lock.unlock();
    sha_.Add(chunk.data(), chunk.size());
    lock.lock();
    queuedBytes_ -= chunk.size();
    changed_.notify_all();
  }
}

}  // namespace tkbtool
