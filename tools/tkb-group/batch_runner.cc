#include "batch_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch_grouper.h"

namespace tkbtool {
namespace {

struct Worker {
  pid_t pid = -1;
  int toWorker = -1;    // the parent writes batches here
  int fromWorker = -1;  // and reads results here
};

[[noreturn]] void WorkerMain(PluginLibrary* plugin, const ModeSchema* csvMode, int in, int out) {
  BatchGrouper grouper(plugin, csvMode);
  std::string wire;
  WorkBatch batch;
  while (ReadFrame(in, &wire) && DecodeBatch(wire, &batch)) {
    BatchResult result;
    grouper.Run(batch, &result);
    EncodeResult(result, &wire);
    if (!WriteFrame(out, wire)) break;
  }
  // Skip the destructors of the copied process state: the parent owns it.
  _exit(0);
}

// A pipe of the default size holds less than one batch or one result, so a worker could not
// finish writing a result, nor the feeder a batch, until the other side reads: every worker
// would wait on the parent's turn. Room for a whole batch lets the workers run ahead. Where the
// size cannot be changed the pipe works as it is.
void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int kPipeBytes = 1 << 20;
  fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
#else
  (void)fd;
#endif
}

bool StartWorkers(PluginLibrary* plugin, const ModeSchema* csvMode, int jobs,
                  std::vector<Worker>* workers, std::string* error) {
  for (int i = 0; i < jobs; ++i) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) {
      *error = "cannot create a pipe for a worker";
      return false;
    }
    WidenPipe(down[1]);
    WidenPipe(up[1]);
    pid_t pid = fork();
    if (pid < 0) {
      *error = "cannot start a worker process";
      return false;
    }
    if (pid == 0) {
      for (const Worker& other : *workers) {
        close(other.toWorker);
        close(other.fromWorker);
      }
      close(down[1]);
      close(up[0]);
      WorkerMain(plugin, csvMode, down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    workers->push_back(Worker{pid, down[1], up[0]});
  }
  return true;
}

bool RunInProcess(PluginLibrary* plugin, const ModeSchema* csvMode, const BatchProducer& produce,
                  const ResultConsumer& consume) {
  BatchGrouper grouper(plugin, csvMode);
  WorkBatch batch;
  while (produce(&batch)) {
    BatchResult result;
    grouper.Run(batch, &result);
    consume(result);
  }
  return true;
}

}  // namespace

bool RunBatches(PluginLibrary* plugin, const ModeSchema* csvMode, int jobs,
                const BatchProducer& produce, const ResultConsumer& consume, std::string* error) {
  if (jobs <= 1) return RunInProcess(plugin, csvMode, produce, consume);

  signal(SIGPIPE, SIG_IGN);
  std::vector<Worker> workers;
  if (!StartWorkers(plugin, csvMode, jobs, &workers, error)) return false;

  // Each batch goes to the worker with the fewest batches in hand, so that a worker slowed by
  // costly spells (or by the scheduler) is given less. The collector reads the results in batch
  // order, each from the worker its batch went to; a worker answers its batches in the order it
  // got them, so the output order is the input order whatever the spread.
  std::unique_ptr<std::atomic<int>[]> inHand(new std::atomic<int>[workers.size()]);
  for (size_t i = 0; i < workers.size(); ++i) inHand[i] = 0;
  std::mutex assignedLock;
  std::condition_variable assignedChanged;
  std::deque<size_t> assigned;  // the worker of each batch sent and not yet collected
  bool feedingDone = false;     // guarded by assignedLock
  std::atomic<bool> feedFailed{false};
  std::thread feeder([&] {
    WorkBatch batch;
    std::string wire;
    size_t next = 0;
    while (produce(&batch)) {
      EncodeBatch(batch, &wire);
      // Ties go round the workers, so that equal loads spread evenly.
      size_t target = next;
      for (size_t i = 1; i < workers.size(); ++i) {
        size_t candidate = (next + i) % workers.size();
        if (inHand[candidate] < inHand[target]) target = candidate;
      }
      next = (target + 1) % workers.size();
      ++inHand[target];
      {
        std::lock_guard<std::mutex> lock(assignedLock);
        assigned.push_back(target);
      }
      assignedChanged.notify_one();
      if (!WriteFrame(workers[target].toWorker, wire)) {
        feedFailed = true;
        break;
      }
    }
    {
      std::lock_guard<std::mutex> lock(assignedLock);
      feedingDone = true;
    }
    assignedChanged.notify_one();
    for (Worker& worker : workers) close(worker.toWorker);
  });

  bool ok = true;
  std::string wire;
  for (;;) {
    size_t worker;
    {
      std::unique_lock<std::mutex> lock(assignedLock);
      assignedChanged.wait(lock, [&] { return !assigned.empty() || feedingDone; });
      // Once the feeder is done and every batch is in, the workers see the end of their input
      // and stop.
      if (assigned.empty()) break;
      worker = assigned.front();
      assigned.pop_front();
    }
    if (!ReadFrame(workers[worker].fromWorker, &wire)) {
      ok = false;
      break;
    }
    --inHand[worker];
    BatchResult result;
    if (!DecodeResult(wire, &result)) {
      ok = false;
      break;
    }
    consume(result);
  }
  if (!ok) {
    for (Worker& worker : workers) kill(worker.pid, SIGTERM);
  }
  feeder.join();
  for (Worker& worker : workers) {
    close(worker.fromWorker);
    int status = 0;
    waitpid(worker.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  if (!ok || feedFailed) {
    *error = "a worker process stopped unexpectedly";
    return false;
  }
  return true;
}

}  // namespace tkbtool
