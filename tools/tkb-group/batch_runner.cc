#include "batch_runner.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "batch_grouper.h"
#include "child_process.h"
#include "thread_annotations.h"

namespace tkbtool {
namespace {

// A worker's exit status when a batch reached it damaged, or its result could not be sent.
constexpr int kWorkerBadBatch = 3;
constexpr int kWorkerCannotAnswer = 4;

struct Worker {
  pid_t pid = -1;
  int toWorker = -1;    // the parent writes batches here
  int fromWorker = -1;  // and reads results here
  bool reaped = false;
  int status = 0;  // from waitpid, once reaped
};

// A worker answers each batch with its result, whose summary holds the outcome counts alone, and
// the end of the batches (the parent closing the pipe) with one more frame: the keyed counts of
// all its batches. The process state copied from the parent is the parent's to clean up, so every
// way out skips the destructors.
[[noreturn]] void WorkerMain(const GrouperSetup& setup, int in, int out) {
  BatchGrouper grouper(setup.plugin, setup.csvMode, setup.tariff, setup.explain);
  grouper.RecordGroupings(setup.recordGroupings);
  Summary tallies;
  std::string wire;
  WorkBatch batch;
  while (ReadFrame(in, &wire)) {
    if (!DecodeBatch(wire, &batch)) _exit(kWorkerBadBatch);
    BatchResult result;
    grouper.Run(batch, &result);
    result.summary.MoveTalliesInto(&tallies);
    EncodeResult(result, &wire);
    if (!WriteFrame(out, wire)) _exit(kWorkerCannotAnswer);
  }
  EncodeSummary(tallies, &wire);
  if (!WriteFrame(out, wire)) _exit(kWorkerCannotAnswer);
  _exit(0);
}

std::string WorkerName(const Worker& worker) {
  return "worker process " + std::to_string(worker.pid);
}

// What became of a worker that ended, for the user.
std::string Ending(const Worker& worker) {
  std::string ending = ChildEnding(WorkerName(worker), worker.status);
  return ending.empty() ? WorkerName(worker) + " ended without answering its batches" : ending;
}

// False with *error set when waitpid itself fails.
bool Reap(Worker* worker, std::string* error) {
  if (worker->reaped) return true;
  worker->reaped = true;
  return WaitForChild(worker->pid, WorkerName(*worker), &worker->status, error);
}

// Stops every worker still running and reaps it. A worker's pipes may already be closed.
void StopWorkers(std::vector<Worker>* workers) {
  for (Worker& worker : *workers) {
    if (!worker.reaped) kill(worker.pid, SIGTERM);
  }
  std::string ignored;  // the run has already failed for a reason of its own
  for (Worker& worker : *workers) {
    if (worker.fromWorker >= 0) close(worker.fromWorker);
    worker.fromWorker = -1;
    Reap(&worker, &ignored);
  }
}

// Starts one worker; false with *error set (and nothing left open) when it cannot be started.
bool StartWorker(const GrouperSetup& setup, std::vector<Worker>* workers, std::string* error) {
  int down[2], up[2];
  if (!OpenPipePair(down, up, "a worker process", error)) return false;
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start a worker process: ") + std::strerror(errno);
    for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // The pipes of the workers before this one are the parent's: held open here, they would
    // keep those workers from seeing the end of their input.
    for (const Worker& other : *workers) {
      close(other.toWorker);
      close(other.fromWorker);
    }
    close(down[1]);
    close(up[0]);
    WorkerMain(setup, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  Worker worker;
  worker.pid = pid;
  worker.toWorker = down[1];
  worker.fromWorker = up[0];
  workers->push_back(worker);
  return true;
}

// Why the result expected from `worker` did not come: the read failed (readErrno), or the worker
// closed its end of the pipe, which it does only by ending, so it can be waited for.
std::string LostWorker(Worker* worker, int readErrno) {
  if (readErrno != 0) {
    return "cannot read the results of " + WorkerName(*worker) + ": " + std::strerror(readErrno);
  }
  std::string error;
  if (!Reap(worker, &error)) return error;
  return Ending(*worker);
}

bool RunInProcess(const GrouperSetup& setup, const BatchProducer& produce,
                  const ResultConsumer& consume, Summary* total, std::string* error) {
  BatchGrouper grouper(setup.plugin, setup.csvMode, setup.tariff, setup.explain);
  grouper.RecordGroupings(setup.recordGroupings);
  WorkBatch batch;
  while (produce(&batch)) {
    BatchResult result;
    grouper.Run(batch, &result);
    total->Merge(result.summary);
    if (!consume(result)) {
      error->clear();
      return false;
    }
  }
  return true;
}

// What the feeder thread and the collecting thread share. Each batch goes to the worker with the
// fewest batches in hand, so that a worker slowed by costly spells (or by the scheduler) is given
// less. The collector reads the results in batch order, each from the worker its batch went to;
// a worker answers its batches in the order it got them, so the output order is the input order
// whatever the spread.
class Dispatch {
 public:
  explicit Dispatch(std::vector<Worker>* workers)
      : workers_(*workers), inHand_(new std::atomic<int>[workers->size()]) {
    for (size_t i = 0; i < workers_.size(); ++i) inHand_[i] = 0;
  }
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;

  // The feeder's loop: sends batches until the producer has no more, a send fails or the run
  // is stopped, then closes the pipes to the workers so that they see the end.
  void Feed(const BatchProducer& produce) {
    WorkBatch batch;
    std::string wire;
    while (!stopped_ && produce(&batch)) {
      EncodeBatch(batch, &wire);
      size_t target = ChooseWorker();
      {
        MutexLock lock(&lock_);
        assigned_.push_back(target);
      }
      changed_.notify_one();
      if (!WriteFrame(workers_[target].toWorker, wire)) {
        std::string error =
            "cannot send a batch to " + WorkerName(workers_[target]) + ": " + std::strerror(errno);
        MutexLock lock(&lock_);
        feedError_ = error;
        break;
      }
    }
    {
      MutexLock lock(&lock_);
      feedingDone_ = true;
    }
    changed_.notify_one();
    // A pipe's write end holds nothing back once written to, so closing it cannot lose data.
    for (Worker& worker : workers_) close(worker.toWorker);
  }

  // The worker of the next batch to collect; false once the feeder is done and every batch it
  // sent has been collected.
  bool NextToCollect(size_t* worker) {
    MutexLock lock(&lock_);
    while (assigned_.empty() && !feedingDone_) changed_.wait(lock_);
    if (assigned_.empty()) return false;
    *worker = assigned_.front();
    assigned_.pop_front();
    return true;
  }

  void Collected(size_t worker) { --inHand_[worker]; }
  void Stop() { stopped_ = true; }

  // Why feeding stopped early, or ""; read once the feeder has been joined.
  std::string feedError() {
    MutexLock lock(&lock_);
    return feedError_;
  }

 private:
  size_t ChooseWorker() {
    // Ties go round the workers, so that equal loads spread evenly.
    size_t target = next_;
    for (size_t i = 1; i < workers_.size(); ++i) {
      size_t candidate = (next_ + i) % workers_.size();
      if (inHand_[candidate] < inHand_[target]) target = candidate;
    }
    next_ = (target + 1) % workers_.size();
    ++inHand_[target];
    return target;
  }

  std::vector<Worker>& workers_;
  std::unique_ptr<std::atomic<int>[]> inHand_;
  size_t next_ = 0;  // the feeder's
  std::atomic<bool> stopped_{false};
  Mutex lock_;
  std::condition_variable_any changed_;
  std::deque<size_t> assigned_ GUARDED_BY(lock_);  // the worker of each batch sent, not collected
  bool feedingDone_ GUARDED_BY(lock_) = false;
  std::string feedError_ GUARDED_BY(lock_);
};

// The collecting loop: hands every result to the consumer in batch order. Returns why it stopped
// early, "" when every result was consumed; *consumerStopped tells a stop asked for by the
// consumer.
std::string Collect(Dispatch* dispatch, std::vector<Worker>* workers, const ResultConsumer& consume,
                    Summary* total, bool* consumerStopped) {
  std::string wire;
  size_t index;
  while (dispatch->NextToCollect(&index)) {
    Worker& worker = (*workers)[index];
    errno = 0;
    if (!ReadFrame(worker.fromWorker, &wire)) return LostWorker(&worker, errno);
    dispatch->Collected(index);
    BatchResult result;
    if (!DecodeResult(wire, &result)) return WorkerName(worker) + " sent a damaged result";
    total->Merge(result.summary);
    if (!consume(result)) {
      *consumerStopped = true;
      return "";
    }
  }
  return "";
}

// Forks `jobs` workers; false with *error set, and none of them left, when one cannot be started.
bool StartWorkers(const GrouperSetup& setup, int jobs, std::vector<Worker>* workers,
                  std::string* error) {
  for (int i = 0; i < jobs; ++i) {
    if (!StartWorker(setup, workers, error)) {
      for (Worker& worker : *workers) close(worker.toWorker);
      StopWorkers(workers);
      return false;
    }
  }
  return true;
}

// Once every result is in: each worker has seen the end of its input, sends the keyed counts of
// its batches (added to *total) and must end well. Why one did not, or "".
std::string EndWorkers(std::vector<Worker>* workers, Summary* total) {
  std::string error;
  std::string wire;
  for (Worker& worker : *workers) {
    errno = 0;
    if (!ReadFrame(worker.fromWorker, &wire)) return LostWorker(&worker, errno);
    Summary tallies;
    if (!DecodeSummary(wire, &tallies)) return WorkerName(worker) + " sent damaged counts";
    total->MergeTallies(tallies);
    close(worker.fromWorker);
    worker.fromWorker = -1;
    if (!Reap(&worker, &error)) return error;
    if (!WIFEXITED(worker.status) || WEXITSTATUS(worker.status) != 0) return Ending(worker);
  }
  return "";
}

}  // namespace

bool RunBatches(const GrouperSetup& setup, int jobs, bool forkOne, const BatchProducer& produce,
                const ResultConsumer& consume, Summary* total, std::string* error) {
  error->clear();
  if (jobs <= 1 && !forkOne) return RunInProcess(setup, produce, consume, total, error);

  // A worker that dies leaves its pipe without a reader; the write must fail, not kill the run.
  signal(SIGPIPE, SIG_IGN);
  std::vector<Worker> workers;
  if (!StartWorkers(setup, jobs, &workers, error)) return false;

  Dispatch dispatch(&workers);
  std::thread feeder([&] { dispatch.Feed(produce); });
  bool consumerStopped = false;
  *error = Collect(&dispatch, &workers, consume, total, &consumerStopped);
  bool failed = !error->empty() || consumerStopped;
  if (failed) {
    // The feeder may be waiting on a full pipe of a worker that no longer reads; stopping the
    // workers ends that wait. One waiting on its input ends once the batch it reads is in.
    dispatch.Stop();
    StopWorkers(&workers);
  }
  feeder.join();
  if (failed) return false;

  *error = EndWorkers(&workers, total);
  if (error->empty()) *error = dispatch.feedError();
  if (error->empty()) return true;
  StopWorkers(&workers);
  return false;
}

}  // namespace tkbtool
