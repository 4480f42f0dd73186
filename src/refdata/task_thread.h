// TaskThread runs the tasks posted to it one after another, in the order posted, on a thread of
// its own: the loaders use it to build parts of a table beside the reading of the table's rows.
// Tasks that the thread must hold back (more than a few waiting) make Post wait, so that a fast
// poster does not gather the whole table in the queue.
//
// When no thread can be started, Post runs each task on the calling thread at once, so the
// results are the same either way. Finish waits for every task posted and rethrows the first
// exception a task threw; the tasks after that one are dropped, not run. The destructor finishes
// (dropping any exception) when Finish was not called. Not copyable; Post and Finish from one
// thread only.
#ifndef TKBGROUP_REFDATA_TASK_THREAD_H_
#define TKBGROUP_REFDATA_TASK_THREAD_H_

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tkb {

class TaskThread {
 public:
  TaskThread();
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  void Post(std::function<void()> task);
  void Finish();

 private:
  void Run();

  std::thread thread_;
  bool threaded_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool finishing_ = false;
  // Who waits on changed_, so that a change wakes a thread (a system call) only when one does.
  bool runnerWaits_ = false;
  bool posterWaits_ = false;
  std::exception_ptr failure_;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_TASK_THREAD_H_
