#include "refdata/task_thread.h"

#include <system_error>
#include <utility>

namespace tkb {
namespace {

constexpr size_t kMaxWaitingTasks = 8;

}  // namespace

TaskThread::TaskThread() {
  try {
    thread_ = std::thread(&TaskThread::Run, this);
    threaded_ = true;
  } catch (const std::system_error&) {
    threaded_ = false;  // tasks run as they are posted
  }
}

TaskThread::~TaskThread() {
  try {
    Finish();
  } catch (...) {
    // Finish was not called: the caller has already failed for a reason of its own.
  }
}

void TaskThread::Post(std::function<void()> task) {
  if (!threaded_) {
    if (failure_ == nullptr) {
      try {
        task();
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
    return;
  }
  bool wake;
  {
    std::unique_lock<std::mutex> lock(lock_);
    posterWaits_ = true;
    changed_.wait(lock, [&] { return tasks_.size() < kMaxWaitingTasks; });
    posterWaits_ = false;
    tasks_.push_back(std::move(task));
    wake = runnerWaits_;
  }
  if (wake) changed_.notify_all();
}

void TaskThread::Finish() {
  if (threaded_) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    threaded_ = false;
  }
  if (failure_ != nullptr) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

void TaskThread::Run() {
  for (;;) {
    std::function<void()> task;
    bool wake;
    {
      std::unique_lock<std::mutex> lock(lock_);
      runnerWaits_ = true;
      changed_.wait(lock, [&] { return !tasks_.empty() || finishing_; });
      runnerWaits_ = false;
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      wake = posterWaits_;
    }
    if (wake) changed_.notify_all();
    if (failure_ != nullptr) continue;  // dropped: an earlier task failed
    try {
      task();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
}

}  // namespace tkb
