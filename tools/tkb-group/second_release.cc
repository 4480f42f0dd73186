#include "second_release.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "batch_runner.h"
#include "child_process.h"
#include "data_key_source.h"
#include "preparation_check.h"
#include "refdata/data_key.h"

namespace tkbtool {
namespace {

// The process's exit statuses besides 0.
constexpr int kNotPrepared = 2;
constexpr int kBadBatch = 3;
constexpr int kCannotAnswer = 4;
constexpr int kGroupingFailed = 5;

// The key of `keyFile` (else $TKB_DATA_KEY), or the built-in one: the process is a copy of the
// host, whose plug-in may hold the key of the other release.
bool PrepareRelease(PluginLibrary* plugin, const HostOptions& options, const std::string& option,
                    std::string* error) {
  std::string key;
  if (!ReadDataKey(options.keyFile, &key, error)) return false;
  if (!plugin->SetDataKey(key.empty() ? tkb::DefaultDataKey() : key)) {
    *error = "the plug-in refused the data key";
    return false;
  }
  if (!plugin->Prepare(options.data)) {
    *error = PreparationProblem(options.data, key, option + " PACKED/");
    if (error->empty()) *error = "the reference data did not prepare in the plug-in";
    return false;
  }
  return true;
}

// The first frame the process sends is "" once it is prepared, else why it is not. Then one
// frame of groupings for each batch, in order. The state copied from the host is the host's to
// clean up, so every way out skips the destructors.
[[noreturn]] void ProcessMain(const char* tool, PluginLibrary* plugin, const HostOptions& options,
                              const std::string& option, const ModeSchema* csvMode,
                              const Tariff* tariff, int jobs, bool forkOne, int in, int out) {
  std::string error;
  bool prepared = PrepareRelease(plugin, options, option, &error);
  if (!WriteFrame(out, prepared ? std::string() : error)) _exit(kCannotAnswer);
  if (!prepared) _exit(kNotPrepared);
  std::string wire;
  bool damaged = false;
  bool answered = true;
  auto produce = [&](WorkBatch* batch) {
    if (!ReadFrame(in, &wire)) return false;
    damaged = !DecodeBatch(wire, batch);
    return !damaged;
  };
  auto consume = [&](const BatchResult& result) {
    answered = WriteFrame(out, result.groupings);
    return answered;
  };
  GrouperSetup setup;
  setup.plugin = plugin;
  setup.csvMode = csvMode;
  setup.tariff = tariff;
  setup.recordGroupings = true;
  Summary unused;  // the host counts the run under its own release
  bool ran = RunBatches(setup, jobs, forkOne, produce, consume, &unused, &error);
  if (damaged) _exit(kBadBatch);
  if (!answered) _exit(kCannotAnswer);
  if (!ran) {
    std::string message = std::string(tool) + ": " + error + "\n";
    if (write(STDERR_FILENO, message.data(), message.size()) < 0) _exit(kGroupingFailed);
    _exit(kGroupingFailed);
  }
  _exit(0);
}

}  // namespace

SecondRelease::~SecondRelease() { Stop(); }

bool SecondRelease::Start(const char* tool, PluginLibrary* plugin, const HostOptions& options,
                          const std::string& option, const ModeSchema* csvMode,
                          const Tariff* tariff, int jobs, bool forkOne, std::string* error) {
  option_ = option + " " + options.data;
  int down[2], up[2];
  if (!OpenPipePair(down, up, "the process of " + option_, error)) return false;
  // The host writes batches that the process may never read, when it fails: the write must fail,
  // not end the host.
  signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ < 0) {
    *error = "cannot start the process of " + option_ + ": " + std::strerror(errno);
    for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
    return false;
  }
  if (pid_ == 0) {
    close(down[1]);
    close(up[0]);
    ProcessMain(tool, plugin, options, option, csvMode, tariff, jobs, forkOne, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  toProcess_ = down[1];
  fromProcess_ = up[0];
  std::string reason;
  errno = 0;
  if (!ReadFrame(fromProcess_, &reason)) {
    *error = Lost(errno);
    if (error->empty()) *error = "the process of " + option_ + " ended before it was prepared";
    return false;
  }
  if (!reason.empty()) {
    *error = option_ + ": " + reason;
    return false;
  }
  // The process says why the data does not prepare, as a run's own set-up does; only then are
  // its files read.
  if (!RecordSetUp(tool, options, *plugin, &provenance_, &descriptions_, error)) {
    *error = option_ + ": " + *error;
    return false;
  }
  return true;
}

bool SecondRelease::Send(const WorkBatch& batch, std::string* error) {
  EncodeBatch(batch, &sendWire_);
  if (WriteFrame(toProcess_, sendWire_)) return true;
  *error = "cannot send a batch to the process of " + option_ + ": " + std::strerror(errno);
  return false;
}

bool SecondRelease::Receive(std::string* groupings, std::string* error) {
  errno = 0;
  if (ReadFrame(fromProcess_, groupings)) return true;
  *error = Lost(errno);
  if (error->empty()) *error = "the process of " + option_ + " ended without answering its batches";
  return false;
}

bool SecondRelease::Finish(std::string* error) {
  close(toProcess_);
  toProcess_ = -1;
  // Nothing is left to come; a frame now would be one too many.
  errno = 0;
  if (ReadFrame(fromProcess_, &receiveWire_)) {
    *error = "the process of " + option_ + " answered more batches than it was sent";
    Stop();
    return false;
  }
  *error = Lost(errno);
  Stop();
  return error->empty();
}

// Why the process's answer did not come, or "" once it has ended well; it closes its end of the
// pipe only by ending, so it can be waited for.
std::string SecondRelease::Lost(int readErrno) {
  const std::string name = "the process of " + option_;
  if (readErrno != 0) {
    Stop();
    ending_ = "cannot read the groupings of " + name + ": " + std::strerror(readErrno);
    return ending_;
  }
  // Waited for once; asked again, the answer is the same.
  if (pid_ <= 0) return ending_;
  int status = 0;
  const bool waited = WaitForChild(pid_, name, &status, &ending_);
  pid_ = -1;
  if (waited) ending_ = ChildEnding(name, status);
  return ending_;
}

void SecondRelease::Stop() {
  if (toProcess_ >= 0) close(toProcess_);
  if (fromProcess_ >= 0) close(fromProcess_);
  toProcess_ = fromProcess_ = -1;
  if (pid_ <= 0) return;
  StopChild(pid_);
  pid_ = -1;
}

}  // namespace tkbtool
