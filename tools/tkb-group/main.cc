// tkb-group: groups whole extracts (JSONL requests or CSV rows) through the plug-in, loaded
// with dlopen like any host. See Usage() for the command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "csv.h"
#include "header_check.h"
#include "host_setup.h"
#include "output_files.h"
#include "plugin_library.h"
#include "provenance.h"
#include "report_html.h"
#include "schema.h"
#include "spell_source.h"
#include "summary_report.h"

namespace tkbtool {
namespace {

constexpr char kTool[] = "tkb-group";
constexpr int kUsageError = 2;
constexpr size_t kBatchUnits = 256;

void Usage(FILE* out) {
  std::fputs(
      "usage: tkb-group [options] [INPUT ...]\n"
      "Groups spells through the TKB grouping plug-in. INPUT is a JSONL file of requests (one\n"
      "request document a line) or a CSV extract (one row per episode); none or \"-\" reads\n"
      "standard input.\n"
      "\n"
      "options:\n"
      "  --data DIR           reference data folder (default: the build's packed sample data)\n"
      "  --key-file FILE      read the data key from FILE (else $TKB_DATA_KEY, else the\n"
      "                       plug-in's built-in default); the key is never printed\n"
      "  --plugin PATH        the plug-in library (default: the one built beside this tool)\n"
      "  --format jsonl|csv   input format (default: from the file name's extension)\n"
      "  --mode MODE          grouping method of CSV input (APC, ACC, PCC, NCC, NAC, EM, NRD)\n"
      "  --spell-column NAME  CSV column whose adjacent equal values form a spell (default:\n"
      "                       SpellId, when the header has it, else each row is a spell;\n"
      "                       another NAME must be there)\n"
      "  --allow-unknown-columns\n"
      "                       group CSV input whose header has columns that are no item of\n"
      "                       the mode, ignoring them (they are listed); else it is refused\n"
      "  --out PREFIX         JSONL: write PREFIX.jsonl (default: standard output);\n"
      "                       CSV (required): PREFIX.episodes.csv, PREFIX.spells.csv,\n"
      "                       PREFIX.errors.csv; both: the summary PREFIX.summary.csv and\n"
      "                       the report PREFIX.report.html\n"
      "  --jobs N             worker processes (default: the number of cores)\n"
      "  --summary-json FILE  write the end-of-run summary as JSON\n"
      "  --max-response-bytes N\n"
      "                       a spell whose response is longer is rejected with an error\n"
      "                       (default 67108864, 64 MiB)\n"
      "  --quiet              no progress line and no summary\n"
      "  --help               this text\n"
      "\n"
      "examples:\n"
      "  tkb-group requests.jsonl > responses.jsonl\n"
      "  tkb-group --mode APC --out result extract.csv\n"
      "  TKB_DATA_KEY=... tkb-group --data /srv/tkb/2019-20/ --jobs 8 --out out extract.csv\n"
      "\n"
      "Results appear whole or not at all: each output file is written under a temporary\n"
      "name beside it and renamed into place when the run is complete; a failed run leaves\n"
      "the previous files as they were.\n"
      "\n"
      "exit status: 0 every record grouped or answered, 1 some input records rejected,\n"
      "2 usage, set-up or I/O error (such as a CSV header that does not fit the mode).\n",
      out);
}

struct Options {
  HostOptions host;
  std::string format;
  std::string mode;
  std::string spellColumn = kDefaultSpellColumn;
  bool allowUnknownColumns = false;
  std::string out;
  std::string summaryJson;
  int jobs = 0;
  bool quiet = false;
  std::vector<std::string> inputs;
  std::vector<std::pair<std::string, std::string>> given;  // the options as given, for provenance
};

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* target) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *target = argv[++i];
      options->given.emplace_back(arg, *target);
      return true;
    };
    std::string jobs;
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::exit(0);
    } else if (arg == "--quiet") {
      options->quiet = true;
      options->given.emplace_back(arg, "");
    } else if (arg == "--allow-unknown-columns") {
      options->allowUnknownColumns = true;
      options->given.emplace_back(arg, "");
    } else if (std::string* target = HostOptionTarget(arg, &options->host)) {
      if (!value(target)) return false;
    } else if (arg == "--format") {
      if (!value(&options->format)) return false;
      if (options->format != "jsonl" && options->format != "csv") {
        *error = "--format must be jsonl or csv";
        return false;
      }
    } else if (arg == "--mode") {
      if (!value(&options->mode)) return false;
    } else if (arg == "--spell-column") {
      if (!value(&options->spellColumn)) return false;
    } else if (arg == "--out") {
      if (!value(&options->out)) return false;
    } else if (arg == "--summary-json") {
      if (!value(&options->summaryJson)) return false;
    } else if (arg == "--jobs") {
      if (!value(&jobs)) return false;
      char* end = nullptr;
      long n = std::strtol(jobs.c_str(), &end, 10);
      if (end == jobs.c_str() || *end != '\0' || n < 1 || n > 1024) {
        *error = "--jobs must be a number from 1 to 1024";
        return false;
      }
      options->jobs = static_cast<int>(n);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      *error = "unknown option " + arg;
      return false;
    } else {
      options->inputs.push_back(arg);
    }
  }
  if (options->inputs.empty()) options->inputs.push_back("-");
  if (options->jobs == 0) {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    options->jobs = cores > 0 ? static_cast<int>(cores) : 1;
  }
  return ApplyHostDefaults(&options->host, error);
}

Format FormatOf(const Options& options, const std::string& input) {
  if (!options.format.empty()) return options.format == "csv" ? Format::kCsv : Format::kJsonl;
  size_t dot = input.rfind('.');
  std::string extension = dot == std::string::npos ? "" : input.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "csv" ? Format::kCsv : Format::kJsonl;
}

// Draws "records done, rate, time left" on standard error, at most ten times a second.
class Progress {
 public:
  Progress(bool enabled, uint64_t totalBytes)
      : enabled_(enabled && isatty(STDERR_FILENO)), totalBytes_(totalBytes) {}
  void Update(uint64_t records, uint64_t bytesDone) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? records / seconds : 0;
    char line[160];
    if (totalBytes_ > 0 && bytesDone > 0 && bytesDone <= totalBytes_) {
      double left = seconds * (static_cast<double>(totalBytes_) / bytesDone - 1);
      std::snprintf(line, sizeof(line), "\r%llu records, %.0f/s, %.0f s left   ",
                    static_cast<unsigned long long>(records), rate, left);
    } else {
      std::snprintf(line, sizeof(line), "\r%llu records, %.0f/s   ",
                    static_cast<unsigned long long>(records), rate);
    }
    width_ = std::fprintf(stderr, "%s", line) - 1;
    shown_ = true;
  }
  // Rubs the progress line out, so that a message written next starts a line of its own and
  // nothing of the progress line is left after it; the next update draws it again at once.
  void Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%*s\r", width_, "");
    shown_ = false;
    lastDraw_ = {};
  }
  void Finish() {
    if (shown_) std::fputs("\n", stderr);
  }

 private:
  bool enabled_;
  uint64_t totalBytes_;
  bool shown_ = false;
  int width_ = 0;  // of the line shown, without its leading CR
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

// The inputs, read one after another; spells never straddle two files. Opening an input reads
// its CSV header, so that what is wrong with it shows before anything is grouped.
class InputSequence {
 public:
  InputSequence(const Options& options, Format format, const ModeSchema* mode)
      : options_(options), format_(format), mode_(mode) {}
  InputSequence(const InputSequence&) = delete;
  InputSequence& operator=(const InputSequence&) = delete;
  ~InputSequence() { CloseCurrent(); }

  // Closes the current input and opens the next. False when none is left, or with *error set
  // when it cannot be read or its header cannot be used.
  bool OpenNext(std::string* error) {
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
    stream_ = std::make_unique<InputStream>(file_);
    digest_ = std::make_unique<InputDigest>();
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

  // Checks the inputs after the first that are plain files as OpenNext would, so that one that
  // does not fit stops the run before anything is written. Any other input can be read only
  // once; it is checked when its turn comes.
  bool CheckLaterInputs(std::string* error) const {
    for (size_t i = 1; i < options_.inputs.size(); ++i) {
      const std::string& input = options_.inputs[i];
      struct stat info;
      if (input == "-" || stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      FILE* file = std::fopen(input.c_str(), "rb");
      if (file == nullptr) {
        *error = "cannot read " + input + ": " + std::strerror(errno);
        return false;
      }
      InputStream stream(file);
      SpellSource source(&stream, input, format_, mode_, SourceOptionsFor(0));
      bool fits = source.Start(error);
      std::fclose(file);
      if (!fits) return false;
    }
    return true;
  }

  // The notes on the inputs opened since the last call, as lines for standard error.
  std::string TakeNotes() {
    std::lock_guard<std::mutex> lock(notesMutex_);
    std::string notes;
    notes.swap(notes_);
    return notes;
  }

  // Before anything is opened: whether every input names something that reads as one. Each is
  // checked again as it is opened, as it may have changed meanwhile.
  static bool CheckAll(const std::vector<std::string>& inputs, std::string* error) {
    for (const std::string& input : inputs) {
      struct stat info;
      bool known = (input == "-" ? fstat(STDIN_FILENO, &info) : stat(input.c_str(), &info)) == 0;
      std::string problem = !known ? std::strerror(errno) : InputTypeProblem(info, input == "-");
      if (problem.empty() && input != "-" && access(input.c_str(), R_OK) != 0) {
        problem = std::strerror(errno);
      }
      if (!problem.empty()) {
        *error = "cannot read " + (input == "-" ? std::string("standard input") : input) + ": " +
                 problem;
        return false;
      }
    }
    return true;
  }

  // The next batch from the current input or the ones after it; false at the end of the last,
  // or with *error set when one cannot be opened or read.
  bool NextBatch(WorkBatch* batch, std::string* error) {
    for (;;) {
      if (source_) {
        bool got = source_->NextBatch(kBatchUnits, batch);
        if (ReadFailed(error)) return false;
        if (got) {
          bytesDone_ = bytesBefore_ + stream_->bytesRead();
          return true;
        }
        exhausted_ = true;
      }
      if (!OpenNext(error)) return false;
    }
  }

  // Bytes of input read so far; safe to read while another thread takes batches.
  uint64_t bytesDone() const { return bytesDone_; }

  // After the run: what was read of each input, in order; an input not read to its end (or not
  // at all) is marked so.
  std::vector<FileRecord> TakeRecords() {
    CloseCurrent();
    std::vector<FileRecord> records;
    records.swap(records_);
    for (size_t i = records.size(); i < options_.inputs.size(); ++i) {
      records.push_back({InputLabel(options_.inputs[i]), 0, "", false});
    }
    return records;
  }

 private:
  SourceOptions SourceOptionsFor(uint64_t rowsBefore) const {
    SourceOptions source;
    source.header.spellColumn = options_.spellColumn;
    source.header.allowUnknownColumns = options_.allowUnknownColumns;
    source.header.allowSwitch = "--allow-unknown-columns";
    source.rowsBefore = rowsBefore;
    source.refuseNonJsonFirstLine = format_ == Format::kJsonl && !options_.mode.empty();
    return source;
  }

  // Unknown columns let through are always named; that rows are spells of their own only when
  // not --quiet.
  void AddNotes(const std::string& name, const SpellSource& source) {
    if (format_ != Format::kCsv) return;
    std::lock_guard<std::mutex> lock(notesMutex_);
    std::string ignored = source.ignoredColumnsNote();
    if (!ignored.empty()) notes_ += "tkb-group: " + name + ": " + ignored + "\n";
    if (!source.hasSpellColumn() && !options_.quiet) {
      notes_ += "tkb-group: " + name + ": " + NoSpellColumnNote(options_.spellColumn) + "\n";
    }
  }

  // What keeps a file of this type from being read as an input, or "". A folder gives a read
  // error and a device may never end; a FIFO is a pipe from another program. Standard input is
  // whatever the caller made it, a terminal or /dev/null included.
  static std::string InputTypeProblem(const struct stat& info, bool standardInput) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (standardInput || S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) return "";
    return "it is not a regular file or a FIFO";
  }

  // Null with *problem set when `path` cannot be opened or is not of a type read as an input.
  // A FIFO waits here for its writer.
  static FILE* OpenInputFile(const std::string& path, std::string* problem) {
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
  bool ReadFailed(std::string* error) const {
    if (!stream_ || stream_->readError() == 0) return false;
    *error = "cannot read " + current_ + ": " + std::strerror(stream_->readError());
    return true;
  }

  static std::string InputLabel(const std::string& input) {
    return input == "-" ? "standard input" : input;
  }

  void CloseCurrent() {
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

  const Options& options_;
  Format format_;
  const ModeSchema* mode_;
  size_t next_ = 0;
  FILE* file_ = nullptr;
  std::string current_;  // the input being read, for messages
  std::unique_ptr<InputStream> stream_;
  std::unique_ptr<SpellSource> source_;
  std::unique_ptr<InputDigest> digest_;  // of the current input, as read
  bool exhausted_ = false;               // the current input has been read to its end
  std::vector<FileRecord> records_;      // of the inputs closed
  uint64_t bytesBefore_ = 0;
  uint64_t rowsBefore_ = 0;  // CSV data rows of the inputs closed so far
  std::atomic<uint64_t> bytesDone_{0};
  std::mutex notesMutex_;
  std::string notes_;  // guarded by notesMutex_
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "tkb-group: %s\n", message.c_str());
  return kUsageError;
}

// Run's status when standard output lost its reader: main ends as SIGPIPE would end it, once
// Run has cleaned up.
constexpr int kBrokenPipe = 128 + SIGPIPE;

int Run(int argc, char** argv) {
  // A reader that closes standard output early (`| head`) must not kill the run before it has
  // stopped its workers and removed its temporary files: the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    Usage(stderr);
    return Fail(error);
  }
  Provenance provenance;
  provenance.started = UtcNow();
  provenance.options = options.given;
  Format format = FormatOf(options, options.inputs.front());
  for (const std::string& input : options.inputs) {
    if (FormatOf(options, input) != format) return Fail("all inputs must have one format");
  }
  bool csv = format == Format::kCsv;
  if (csv && options.mode.empty()) return Fail("CSV input needs --mode");
  if (csv && options.out.empty()) return Fail("CSV input needs --out PREFIX");
  OutputFiles outputs(options.out, csv, options.summaryJson);
  if (!outputs.CheckAgainstInputs(options.inputs, &error)) return Fail(error);
  if (!InputSequence::CheckAll(options.inputs, &error)) return Fail(error);

  PluginLibrary plugin;
  if (!LoadAndPrepare(options.host, &plugin, &error)) {
    return Fail(error);
  }
  TkbDescriptions descriptions;
  if (!RecordSetUp(kTool, options.host, plugin, &provenance, &descriptions, &error)) {
    return Fail(error);
  }

  std::map<std::string, ModeSchema> modes;
  if (!ParseSchema(plugin.Schema(), &modes, &error)) return Fail(error);
  const ModeSchema* mode = nullptr;
  if (csv) {
    auto it = modes.find(options.mode);
    if (it == modes.end()) return Fail("the plug-in offers no mode " + options.mode);
    mode = &it->second;
  }

  InputSequence inputs(options, format, mode);
  if (!inputs.OpenNext(&error) || !inputs.CheckLaterInputs(&error)) return Fail(error);
  std::fputs(inputs.TakeNotes().c_str(), stderr);
  if (!outputs.Open(mode, &error)) return Fail(error);
  // Said even with --quiet, once the grouping starts: results of the sample data or of the
  // development key must not pass for real ones.
  std::fputs(provenance.Warning(kTool).c_str(), stderr);

  uint64_t totalBytes = 0;
  for (const std::string& input : options.inputs) {
    struct stat info;
    if (input != "-" && stat(input.c_str(), &info) == 0) totalBytes += info.st_size;
  }
  Progress progress(!options.quiet, totalBytes);
  Summary summary;
  auto start = std::chrono::steady_clock::now();

  std::string inputError;
  std::string outputError;
  auto produce = [&](WorkBatch* batch) { return inputs.NextBatch(batch, &inputError); };
  auto consume = [&](const BatchResult& result) {
    if (!outputs.Write(result, &outputError)) return false;
    std::string notes = inputs.TakeNotes();
    if (!notes.empty() || !result.messages.empty()) {
      progress.Clear();
      std::fputs(notes.c_str(), stderr);
      std::fputs(result.messages.c_str(), stderr);
    }
    summary.Merge(result.summary);
    progress.Update(summary.spells(), inputs.bytesDone());
    return true;
  };
  bool ran = RunBatches(&plugin, mode, options.jobs, produce, consume, &error);
  if (outputs.brokenPipe()) {
    progress.Clear();
    return kBrokenPipe;
  }
  progress.Finish();
  std::fputs(inputs.TakeNotes().c_str(), stderr);
  // The first cause is reported; the outputs are not committed, so nothing is replaced.
  if (!outputError.empty()) return Fail(outputError);
  if (!ran) return Fail(error);
  if (!inputError.empty()) return Fail(inputError);

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  provenance.inputs = inputs.TakeRecords();
  provenance.ended = UtcNow();
  const RunReport report{summary, descriptions, provenance, seconds};
  if (!outputs.Commit({SummaryJson(report), SummaryCsv(report), ReportHtml(report)}, &error)) {
    return Fail(error);
  }
  if (!options.quiet) std::fputs(summary.Text(seconds).c_str(), stderr);
  return summary.rejected() > 0 ? 1 : 0;
}

}  // namespace
}  // namespace tkbtool

int main(int argc, char** argv) {
  int status = tkbtool::Run(argc, argv);
  if (status == tkbtool::kBrokenPipe) {
    // Ended as other tools end when their reader has gone: by the signal, without a message.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
  }
  return status;
}
