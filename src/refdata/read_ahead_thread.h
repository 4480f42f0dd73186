// ReadAheadThread fills items of work on a thread of its own, a few items ahead of the one caller
// that takes them, in order: the table readers use it to read and decipher a file, and to cut its
// rows, beside the work of whoever takes what they give. At most `maxItems` exist at a time; an
// item the caller has done with goes back to be filled again, so their memory is reused.
//
// The fill function fills the item it is handed (a new one, or one given back, holding what it
// held) and says whether that item was the last; it runs on the thread only, one item at a time,
// so whatever it uses is its own while the thread runs. The caller must not touch that state
// before the destructor has stopped the thread. When no thread can be started, Take fills each
// item on the caller's thread as it is asked for, so the items are the same either way. What the
// fill throws (memory) is rethrown from the Take that would have had the item. The destructor
// stops the thread wherever it is. Not copyable; Take from one thread only.
#ifndef TKBGROUP_REFDATA_READ_AHEAD_THREAD_H_
#define TKBGROUP_REFDATA_READ_AHEAD_THREAD_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "thread_annotations.h"

namespace tkb {

template <typename Item>
class ReadAheadThread {
 public:
  using Fill = std::function<bool(Item*)>;

  ReadAheadThread(size_t maxItems, Fill fill) : maxItems_(maxItems), fill_(std::move(fill)) {
    try {
      thread_ = std::thread(&ReadAheadThread::Run, this);
      threaded_ = true;
    } catch (const std::system_error&) {
      threaded_ = false;  // the items are filled as they are taken
    }
  }

  ~ReadAheadThread() {
    if (!threaded_) return;
    {
      MutexLock lock(&mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  ReadAheadThread(const ReadAheadThread&) = delete;
  ReadAheadThread& operator=(const ReadAheadThread&) = delete;

  // The next item, giving back `used` (may be null) to be filled again; null once the last item
  // has been taken.
  std::unique_ptr<Item> Take(std::unique_ptr<Item> used) {
    if (!threaded_) return FillHere(std::move(used));
    std::unique_ptr<Item> next;
    bool wake;
    {
      MutexLock lock(&mutex_);
      if (used) free_.push_back(std::move(used));
      callerWaits_ = true;
      while (full_.empty() && failure_ == nullptr && !filledLast_) changed_.wait(mutex_);
      callerWaits_ = false;
      if (full_.empty()) {
        if (failure_ != nullptr) std::rethrow_exception(failure_);
        return nullptr;
      }
      next = std::move(full_.front());
      full_.pop_front();
      wake = fillerWaits_;
    }
    if (wake) changed_.notify_all();
    return next;
  }

 private:
  std::unique_ptr<Item> FillHere(std::unique_ptr<Item> used) {
    if (filledLastHere_) return nullptr;
    if (!used) used = std::make_unique<Item>();
    filledLastHere_ = fill_(used.get());
    return used;
  }

  void Run() {
    size_t itemsMade = 0;
    try {
      for (;;) {
        std::unique_ptr<Item> item;
        {
          MutexLock lock(&mutex_);
          fillerWaits_ = true;
          while (!stopping_ && free_.empty() && itemsMade == maxItems_) changed_.wait(mutex_);
          fillerWaits_ = false;
          if (stopping_) return;
          if (!free_.empty()) {
            item = std::move(free_.back());
            free_.pop_back();
          }
        }
        if (!item) {
          item = std::make_unique<Item>();
          ++itemsMade;
        }
        const bool last = fill_(item.get());
        bool wake;
        {
          MutexLock lock(&mutex_);
          full_.push_back(std::move(item));
          filledLast_ = last;
          wake = callerWaits_;
        }
        if (wake) changed_.notify_all();
        if (last) return;
      }
    } catch (...) {
      {
        MutexLock lock(&mutex_);
        failure_ = std::current_exception();
      }
      changed_.notify_all();
    }
  }

  const size_t maxItems_;
  Fill fill_;
  std::thread thread_;
  bool threaded_ = false;
  bool filledLastHere_ = false;  // without a thread

  Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::unique_ptr<Item>> full_ GUARDED_BY(mutex_);  // filled, in order
  std::vector<std::unique_ptr<Item>> free_ GUARDED_BY(mutex_);
  bool filledLast_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // Who waits on changed_, so that a change wakes a thread (a system call) only when one does.
  bool fillerWaits_ GUARDED_BY(mutex_) = false;
  bool callerWaits_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_READ_AHEAD_THREAD_H_
