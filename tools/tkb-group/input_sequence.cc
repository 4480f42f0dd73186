#include "input_sequence.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "header_check.h"

namespace tkbtool {
namespace {

constexpr size_t kBatchUnits = 256;

}  // namespace

InputSequence::InputSequence(const GroupOptions& options, Format format, const ModeSchema* mode)
    : options_(options), format_(format), mode_(mode) {}

InputSequence::~InputSequence() { CloseCurrent(); }

bool InputSequence::CheckAll(const std::vector<std::string>& inputs, std::string* error) {
  for (const std::string& input : inputs) {
    struct stat info;
    bool known = (input == "-" ? fstat(STDIN_FILENO, &info) : stat(input.c_str(), &info)) == 0;
    std::string problem = !known ? std::strerror(errno) : InputTypeProblem(info, input == "-");
    if (problem.empty() && input != "-" && access(input.c_str(), R_OK) != 0) {
      problem = std::strerror(errno);
    }
    if (!problem.empty()) {
      *error =
          "cannot read " + (input == "-" ? std::string("standard input") : input) + ": " + problem;
      return false;
    }
  }
  return true;
}

bool InputSequence::OpenNext(std::string* error) {
  CloseCurrent();
  if (next_ == options_.inputs.size()) return false;
  const std::string& input = options_.inputs[next_++];
  const std::string name = input == "-" ? "stdin" : input;
  std::string problem;
  file_ = input == "-" ? stdin : OpenInputFile(input, &problem);
  if (file_ == nullptr) {
    *error = "cannot read " + input + ": " + problem;
    return false;
  }
  current_ = input == "-" ? "standard input" : input;
  stream_ = std::make_unique<InputStream>(file_, options_.delimiter);
  digest_ = std::make_unique<InputDigest>();
  if (hashingThreads_) digest_->Start();
  stream_->DigestInto(digest_.get());
  exhausted_ = false;
  source_ = std::make_unique<SpellSource>(stream_.get(), name, format_, mode_,
                                          SourceOptionsFor(rowsBefore_));
  bool started = source_->Start(error);
  // A read error cuts the header short: it is the cause, not what the header then lacks.
  if (ReadFailed(error) || !started) return false;
  AddNotes(name, *source_);
  return true;
}

bool InputSequence::CheckLaterInputs(std::string* error) const {
  for (size_t i = 1; i < options_.inputs.size(); ++i) {
    const std::string& input = options_.inputs[i];
    struct stat info;
    if (input == "-" || stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    FILE* file = std::fopen(input.c_str(), "rb");
    if (file == nullptr) {
      *error = "cannot read " + input + ": " + std::strerror(errno);
      return false;
    }
    InputStream stream(file, options_.delimiter);
    SpellSource source(&stream, input, format_, mode_, SourceOptionsFor(0));
    bool fits = source.Start(error);
    std::fclose(file);
    if (!fits) return false;
  }
  return true;
}

std::string InputSequence::TakeNotes() {
  MutexLock lock(&notesMutex_);
  std::string notes;
  notes.swap(notes_);
  return notes;
}

void InputSequence::AllowHashingThreads() {
  if (!hashingThreads_ && digest_) digest_->Start();
  hashingThreads_ = true;
}

size_t InputSequence::ReadAhead(size_t batches) {
  while (ahead_.size() < batches && !aheadEnded_) {
    WorkBatch batch;
    if (ReadBatch(&batch, &aheadError_)) {
      ahead_.push_back(std::move(batch));
    } else {
      aheadEnded_ = true;
    }
  }
  return ahead_.size();
}

bool InputSequence::NextBatch(WorkBatch* batch, std::string* error) {
  if (!ahead_.empty()) {
    *batch = std::move(ahead_.front());
    ahead_.pop_front();
    return true;
  }
  if (!aheadEnded_) return ReadBatch(batch, error);
  *error = aheadError_;
  return false;
}

bool InputSequence::ReadBatch(WorkBatch* batch, std::string* error) {
  for (;;) {
    if (options_.limit != 0 && taken_ == options_.limit) return LimitReached(error);
    size_t wanted = kBatchUnits;
    if (options_.limit != 0) wanted = std::min<uint64_t>(wanted, options_.limit - taken_);
    if (source_) {
      bool got = source_->NextBatch(wanted, batch);
      if (ReadFailed(error)) return false;
      if (got) {
        taken_ += batch->units.size();
        bytesDone_ = bytesBefore_ + stream_->bytesRead();
        return true;
      }
      exhausted_ = true;
    }
    if (!OpenNext(error)) return false;
  }
}

std::vector<FileRecord> InputSequence::TakeRecords() {
  CloseCurrent();
  std::vector<FileRecord> records;
  records.swap(records_);
  for (size_t i = records.size(); i < options_.inputs.size(); ++i) {
    records.push_back({InputLabel(options_.inputs[i]), 0, "", false});
  }
  return records;
}

// At --limit: whether anything is left, so that the run can say it was cut. The rest of the
// input is not read.
bool InputSequence::LimitReached(std::string* error) {
  WorkBatch rest;
  for (;;) {
    bool more = source_ && source_->NextBatch(1, &rest);
    std::string unread;
    // What could not be read is left out as well.
    if (more || ReadFailed(&unread)) {
      cutByLimit_ = true;
      return false;
    }
    exhausted_ = true;
    if (!OpenNext(error)) return false;
  }
}

SourceOptions InputSequence::SourceOptionsFor(uint64_t rowsBefore) const {
  SourceOptions source;
  source.header.delimiter = options_.delimiter;
  source.header.delimiterSwitch = "--delimiter";
  source.header.keptColumns = options_.keepColumns;
  source.header.keepSwitch = "--keep-columns";
  source.header.spellColumn = options_.spellColumn;
  source.header.allowUnknownColumns = options_.allowUnknownColumns;
  source.header.allowSwitch = "--allow-unknown-columns";
  source.rowsBefore = rowsBefore;
  source.refuseNonJsonFirstLine = format_ == Format::kJsonl && !options_.mode.empty();
  return source;
}

// Unknown columns let through are always named; that rows are spells of their own only when
// not --quiet.
void InputSequence::AddNotes(const std::string& name, const SpellSource& source) {
  if (format_ != Format::kCsv) return;
  MutexLock lock(&notesMutex_);
  std::string ignored = source.ignoredColumnsNote();
  if (!ignored.empty()) notes_ += "tkb-group: " + name + ": " + ignored + "\n";
  if (!source.hasSpellColumn() && !options_.quiet) {
    notes_ += "tkb-group: " + name + ": " + NoSpellColumnNote(options_.spellColumn) + "\n";
  }
}

// What keeps a file of this type from being read as an input, or "". A folder gives a read
// error and a device may never end; a FIFO is a pipe from another program. Standard input is
// whatever the caller made it, a terminal or /dev/null included.
std::string InputSequence::InputTypeProblem(const struct stat& info, bool standardInput) {
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (standardInput || S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) return "";
  return "it is not a regular file or a FIFO";
}

// Null with *problem set when `path` cannot be opened or is not of a type read as an input.
// A FIFO waits here for its writer.
FILE* InputSequence::OpenInputFile(const std::string& path, std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  *problem = fstat(fd, &info) != 0 ? std::strerror(errno) : InputTypeProblem(info, false);
  FILE* file = problem->empty() ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr && problem->empty()) *problem = std::strerror(errno);
  if (file == nullptr) close(fd);
  return file;
}

// A read that failed ends the stream as its end would: the run must stop, not take what came
// before as the whole input.
bool InputSequence::ReadFailed(std::string* error) const {
  if (!stream_ || stream_->readError() == 0) return false;
  *error = "cannot read " + current_ + ": " + std::strerror(stream_->readError());
  return true;
}

std::string InputSequence::InputLabel(const std::string& input) {
  return input == "-" ? "standard input" : input;
}

void InputSequence::CloseCurrent() {
  if (!source_) return;
  records_.push_back(
      {InputLabel(options_.inputs[next_ - 1]), digest_->bytes(), digest_->Finish(), exhausted_});
  digest_.reset();
  rowsBefore_ += source_->dataRows();
  bytesBefore_ += stream_->bytesRead();
  source_.reset();
  stream_.reset();
  // Nothing written, so closing cannot lose anything.
  if (file_ != stdin) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace tkbtool
