// InputSequence reads the inputs of a tkb-group run one after another as batches of work units;
// spells never straddle two files. Opening an input reads its CSV header, so that what is wrong
// with it shows before anything is grouped. Batches are taken on one thread (the feeder);
// TakeNotes and bytesDone may be called from another meanwhile. The options must outlive it.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_INPUT_SEQUENCE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_INPUT_SEQUENCE_H_

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "group_options.h"
#include "input_digest.h"
#include "provenance.h"
#include "schema.h"
#include "spell_source.h"
#include "thread_annotations.h"
#include "work.h"

namespace tkbtool {

class InputSequence {
 public:
  // `mode` is the mode CSV input is read in; null for JSONL requests, which name their own.
  InputSequence(const GroupOptions& options, Format format, const ModeSchema* mode);
  InputSequence(const InputSequence&) = delete;
  InputSequence& operator=(const InputSequence&) = delete;
  ~InputSequence();

  // Before anything is opened: whether every input names something that reads as one. Each is
  // checked again as it is opened, as it may have changed meanwhile.
  static bool CheckAll(const std::vector<std::string>& inputs, std::string* error);

  // Closes the current input and opens the next. False when none is left, or with *error set
  // when it cannot be read or its header cannot be used.
  bool OpenNext(std::string* error);

  // Checks the inputs after the first that are plain files as OpenNext would, so that one that
  // does not fit stops the run before anything is written. Any other input can be read only
  // once; it is checked when its turn comes.
  bool CheckLaterInputs(std::string* error) const;

  // The notes on the inputs opened since the last call, as lines for standard error.
  std::string TakeNotes();

  // The next batch from the current input or the ones after it; false at the end of the last,
  // or with *error set when one cannot be opened or read.
  bool NextBatch(WorkBatch* batch, std::string* error);

  // Reads up to `batches` batches ahead, which NextBatch then gives first, and returns how many
  // there were: fewer only when the input ended (or could not be read) within them, which
  // NextBatch reports once it has given them. For a run that needs no more workers than that.
  size_t ReadAhead(size_t batches);

  // Lets the digests of the inputs hash on threads of their own from now on (until then the
  // reading thread hashes what it reads): to be called once the process forks no more.
  void AllowHashingThreads();

  // After the run: whether --limit left spells of the input ungrouped.
  bool cutByLimit() const { return cutByLimit_; }

  // Bytes of input read so far; safe to read while another thread takes batches.
  uint64_t bytesDone() const { return bytesDone_; }

  // After the run: what was read of each input, in order; an input not read to its end (or not
  // at all) is marked so.
  std::vector<FileRecord> TakeRecords();

 private:
  bool ReadBatch(WorkBatch* batch, std::string* error);
  bool LimitReached(std::string* error);
  SourceOptions SourceOptionsFor(uint64_t rowsBefore) const;
  void AddNotes(const std::string& name, const SpellSource& source);
  static std::string InputTypeProblem(const struct stat& info, bool standardInput);
  static FILE* OpenInputFile(const std::string& path, std::string* problem);
  bool ReadFailed(std::string* error) const;
  static std::string InputLabel(const std::string& input);
  void CloseCurrent();

  const GroupOptions& options_;
  Format format_;
  const ModeSchema* mode_;
  size_t next_ = 0;
  FILE* file_ = nullptr;
  std::string current_;  // the input being read, for messages
  std::unique_ptr<InputStream> stream_;
  std::unique_ptr<SpellSource> source_;
  std::unique_ptr<InputDigest> digest_;  // of the current input, as read
  bool hashingThreads_ = false;
  std::deque<WorkBatch> ahead_;  // read by ReadAhead, not yet given
  bool aheadEnded_ = false;      // the input ended within them, with aheadError_ ("" at its end)
  std::string aheadError_;
  bool exhausted_ = false;           // the current input has been read to its end
  std::vector<FileRecord> records_;  // of the inputs closed
  uint64_t bytesBefore_ = 0;
  uint64_t rowsBefore_ = 0;  // CSV data rows of the inputs closed so far
  std::atomic<uint64_t> bytesDone_{0};
  uint64_t taken_ = 0;  // units handed out
  bool cutByLimit_ = false;
  Mutex notesMutex_;
  std::string notes_ GUARDED_BY(notesMutex_);
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_INPUT_SEQUENCE_H_
