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
  MutexLock lock(&mutex_);
  while (queuedBytes_ >= kMaxQueuedBytes) changed_.wait(mutex_);
  chunks_.emplace_back(data, size);
  queuedBytes_ += size;
  changed_.notify_all();
}

std::string InputDigest::Finish() {
  if (hasher_.joinable()) {
    {
      MutexLock lock(&mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    hasher_.join();
  }
  return sha_.HexDigest();
}

void InputDigest::Hash() {
  // Held but while a chunk is hashed.
  mutex_.lock();
  for (;;) {
    while (!ended_ && chunks_.empty()) changed_.wait(mutex_);
    if (chunks_.empty()) break;
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    mutex_.unlock();
    sha_.Add(chunk.data(), chunk.size());
    mutex_.lock();
    queuedBytes_ -= chunk.size();
    changed_.notify_all();
  }
  mutex_.unlock();
}

}  // namespace tkbtool
