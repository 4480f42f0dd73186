// tkb-group: groups whole extracts (JSONL requests or CSV rows) through the plug-in, loaded
// with dlopen like any host. See Usage() for the command line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "command_line.h"
#include "csv.h"
#include "data_dictionary.h"
#include "explain_output.h"
#include "header_check.h"
#include "host_setup.h"
#include "output_file.h"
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
      "       tkb-group --columns MODE | --template MODE [--out FILE]\n"
      "Groups spells through the TKB grouping plug-in. INPUT is a JSONL file of requests (one\n"
      "request document a line) or a CSV extract (one row per episode); none or \"-\" reads\n"
      "standard input.\n"
      "\n"
      "options:\n"
      "  --data DIR           reference data folder (default: the sample data installed with\n"
      "                       this tool (share/tkbgroup/sample/), else the build's)\n"
      "  --key-file FILE      read the data key from FILE (else $TKB_DATA_KEY, else the\n"
      "                       plug-in's built-in default); the key is never printed\n"
      "  --plugin PATH        the plug-in library (default: the one installed with this tool\n"
      "                       (lib/libtkbgroup.so.1), else the one built with it)\n"
      "  --format jsonl|csv   input format (default: from the file name's extension)\n"
      "  --to jsonl|csv       output format (default: the input's); CSV output of JSONL\n"
      "                       requests needs --mode\n"
      "  --mode MODE          grouping method of CSV input and output (APC, ACC, PCC, NCC,\n"
      "                       NAC, EM, NRD)\n"
      "  --spell-column NAME  CSV column whose adjacent equal values form a spell (default:\n"
      "                       SpellId, when the header has it, else each row is a spell;\n"
      "                       another NAME must be there)\n"
      "  --allow-unknown-columns\n"
      "                       group CSV input whose header has columns that are no item of\n"
      "                       the mode, ignoring them (they are listed); else it is refused\n"
      "  --keep-columns A,B   carry these CSV input columns into the episode and spell files\n"
      "  --delimiter C        the CSV input's delimiter: one character, or tab (default ,)\n"
      "  --limit N            group only the first N spells, as a trial run\n"
      "  --out OUT            where the output goes: OUT itself when it ends in the output's\n"
      "                       extension (.jsonl or .csv), else a prefix. JSONL: OUT.jsonl\n"
      "                       (default: standard output); CSV (required): OUT.episodes.csv,\n"
      "                       OUT.spells.csv, OUT.errors.csv (OUT without its .csv); both:\n"
      "                       the summary OUT.summary.csv and the report OUT.report.html\n"
      "  --jobs N             worker processes (default: the number of cores)\n"
      "  --summary-json FILE  write the end-of-run summary as JSON\n"
      "  --explain IDS|all    write why each of these spells (ids separated by commas) got its\n"
      "                       group to OUT.explain.jsonl, one line a spell (needs --out)\n"
      "  --max-response-bytes N\n"
      "                       a spell whose response is longer is rejected with an error\n"
      "                       (default 67108864, 64 MiB)\n"
      "  --quiet              no progress line and no summary\n"
      "  --columns MODE       print the mode's input and output columns (its data dictionary)\n"
      "  --template MODE      write an empty CSV extract of the mode: its header row\n"
      "  --help, --version    this text; the version and the plug-in it loads\n"
      "\n"
      "Options are written --name VALUE or --name=VALUE.\n"
      "\n"
      "examples:\n"
      "  tkb-group requests.jsonl > responses.jsonl\n"
      "  tkb-group --mode APC --out result extract.csv\n"
      "  tkb-group --mode APC --to csv --out result requests.jsonl\n"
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
  std::string to;
  std::string mode;
  std::string spellColumn = kDefaultSpellColumn;
  bool allowUnknownColumns = false;
  std::vector<std::string> keepColumns;
  char delimiter = ',';
  uint64_t limit = 0;  // 0: no limit
  std::string out;
  std::string summaryJson;
  ExplainSelection explain;
  int jobs = 0;
  bool quiet = false;
  std::string columnsMode;   // --columns: print the dictionary and stop
  std::string templateMode;  // --template: write the header of an empty extract and stop
  std::vector<std::string> inputs;
  std::vector<std::pair<std::string, std::string>> given;  // the options as given, for provenance
};

const std::vector<OptionSpec>& OptionSpecs() {
  static const std::vector<OptionSpec> specs = {
      {"--data", true},
      {"--key-file", true},
      {"--plugin", true},
      {"--format", true},
      {"--to", true},
      {"--mode", true},
      {"--spell-column", true},
      {"--keep-columns", true},
      {"--delimiter", true},
      {"--limit", true},
      {"--out", true},
      {"--jobs", true},
      {"--summary-json", true},
      {"--explain", true},
      {"--columns", true},
      {"--max-response-bytes", true},
      {"--template", true},
      {"--allow-unknown-columns", false},
      {"--quiet", false},
      {"--help", false},
      {"--version", false},
  };
  return specs;
}

bool ParseDelimiter(const std::string& text, char* delimiter) {
  if (text == "tab" || text == "\\t") {
    *delimiter = '\t';
    return true;
  }
  if (text.size() != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r') return false;
  *delimiter = text[0];
  return true;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    names.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// Sets the option `name` from `value`; false with *error set for a value it does not take.
bool ApplyOption(const std::string& name, const std::string& value, Options* options,
                 std::string* error) {
  unsigned long long number = 0;
  if (std::string* target = HostOptionTarget(name, &options->host)) {
    *target = value;
  } else if (name == "--format" || name == "--to") {
    if (value != "jsonl" && value != "csv") {
      *error = name + " must be jsonl or csv";
      return false;
    }
    (name == "--format" ? options->format : options->to) = value;
  } else if (name == "--jobs") {
    if (!ParseCount(value, 1, 1024, &number)) {
      *error = "--jobs must be a number from 1 to 1024";
      return false;
    }
    options->jobs = static_cast<int>(number);
  } else if (name == "--limit") {
    if (!ParseCount(value, 1, UINT64_MAX / 2, &number)) {
      *error = "--limit must be a number of spells, 1 or more";
      return false;
    }
    options->limit = number;
  } else if (name == "--delimiter") {
    if (!ParseDelimiter(value, &options->delimiter)) {
      *error = "--delimiter must be one character other than a quote or a line end, or tab";
      return false;
    }
  } else if (name == "--explain") {
    return options->explain.Parse(value, error);
  } else if (name == "--keep-columns") {
    for (const std::string& column : SplitList(value)) {
      if (column.empty()) {
        *error = "--keep-columns takes column names separated by commas, none of them empty";
        return false;
      }
      options->keepColumns.push_back(column);
    }
  } else {
    std::string* text = name == "--mode"           ? &options->mode
                        : name == "--spell-column" ? &options->spellColumn
                        : name == "--out"          ? &options->out
                        : name == "--summary-json" ? &options->summaryJson
                        : name == "--columns"      ? &options->columnsMode
                                                   : &options->templateMode;
    *text = value;
  }
  return true;
}

// False with *error for a usage error; *exit set to the status to end with (the text printed)
// for --help and --version.
bool ParseOptions(int argc, char** argv, Options* options, std::optional<int>* exit,
                  std::string* error) {
  CommandLine line;
  if (!line.Parse(argc, argv, OptionSpecs(), error)) return false;
  for (const auto& [name, value] : line.options()) {
    if (name == "--help" || name == "--version") {
      if (name == "--help") Usage(stdout);
      *exit = name == "--version" ? PrintVersionAndPlugin(kTool, line) : 0;
      return true;
    }
    if (name == "--quiet") {
      options->quiet = true;
    } else if (name == "--allow-unknown-columns") {
      options->allowUnknownColumns = true;
    } else if (!ApplyOption(name, value, options, error)) {
      return false;
    }
  }
  options->inputs = line.operands();
  options->given = line.options();
  bool dictionary = !options->columnsMode.empty() || !options->templateMode.empty();
  if (dictionary && !options->inputs.empty()) {
    *error = (options->columnsMode.empty() ? "--template" : "--columns") +
             std::string(" takes no INPUT");
    return false;
  }
  if (!options->columnsMode.empty() && !options->templateMode.empty()) {
    *error = "--columns and --template are two runs; give one";
    return false;
  }
  if (options->inputs.empty()) options->inputs.push_back("-");
  if (options->jobs == 0) {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    options->jobs = cores > 0 ? static_cast<int>(cores) : 1;
  }
  return ApplyHostDefaults(&options->host, error);
}

// The --out rule: a name that ends in the output's extension is the file itself (for CSV, the
// names of the three files are made from it without ".csv"); any other is a prefix to which the
// extension is added. Returns the prefix the output files are named from.
std::string OutputPrefix(const std::string& out, const char* extension) {
  const size_t length = std::strlen(extension);
  if (out.size() <= length) return out;
  std::string tail = out.substr(out.size() - length);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == extension ? out.substr(0, out.size() - length) : out;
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
    stream_ = std::make_unique<InputStream>(file_, options_.delimiter);
    digest_ = std::make_unique<InputDigest>();
    if (batchesAsked_) digest_->Start();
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
      InputStream stream(file, options_.delimiter);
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
    // Batches are asked for once the workers are forked, so the digests may hash on threads of
    // their own from now on.
    if (!batchesAsked_ && digest_) digest_->Start();
    batchesAsked_ = true;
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

  // After the run: whether --limit left spells of the input ungrouped.
  bool cutByLimit() const { return cutByLimit_; }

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
  // At --limit: whether anything is left, so that the run can say it was cut. The rest of the
  // input is not read.
  bool LimitReached(std::string* error) {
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

  SourceOptions SourceOptionsFor(uint64_t rowsBefore) const {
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
  bool batchesAsked_ = false;
  bool exhausted_ = false;           // the current input has been read to its end
  std::vector<FileRecord> records_;  // of the inputs closed
  uint64_t bytesBefore_ = 0;
  uint64_t rowsBefore_ = 0;  // CSV data rows of the inputs closed so far
  std::atomic<uint64_t> bytesDone_{0};
  uint64_t taken_ = 0;  // units handed out
  bool cutByLimit_ = false;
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

// The format the output is written in: --to, else the input's.
Format OutputFormat(const Options& options, Format input) {
  if (options.to.empty()) return input;
  return options.to == "csv" ? Format::kCsv : Format::kJsonl;
}

// The usage errors of options that do not go together; "" when they do.
std::string CombinationProblem(const Options& options, Format input, Format output) {
  bool csvIn = input == Format::kCsv;
  bool csvOut = output == Format::kCsv;
  if (csvIn && options.mode.empty()) return "CSV input needs --mode";
  if (csvOut && options.mode.empty()) {
    return "CSV output of JSONL requests needs --mode: its columns are those of one mode";
  }
  if (csvOut && options.out.empty()) return "CSV output needs --out PREFIX";
  if (!csvIn && !options.keepColumns.empty()) return "--keep-columns needs CSV input";
  if (!csvOut && !options.keepColumns.empty()) {
    return "--keep-columns carries columns into CSV output; not with --to jsonl";
  }
  if (!csvIn && options.delimiter != ',') return "--delimiter is for CSV input";
  if (options.explain.asked() && options.out.empty()) {
    return "--explain writes OUT.explain.jsonl and needs --out OUT";
  }
  return "";
}

// --columns and --template: the data dictionary of a mode, from the plug-in's schema.
int RunDictionary(const Options& options, const std::map<std::string, ModeSchema>& modes) {
  bool columns = !options.columnsMode.empty();
  std::string error;
  const ModeSchema* mode =
      FindMode(modes, columns ? options.columnsMode : options.templateMode, &error);
  if (mode == nullptr) return Fail(error);
  std::string text = columns ? DataDictionary(*mode) : ExtractTemplate(*mode);
  if (columns || options.out.empty()) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      return Fail(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    return 0;
  }
  OutputFile file(OutputPrefix(options.out, ".csv") + ".csv");
  if (!file.Open(&error) || !file.Write(text, &error) || !file.Finish(&error) ||
      !file.Commit(&error)) {
    return Fail(error);
  }
  return 0;
}

int Run(int argc, char** argv) {
  // A reader that closes standard output early (`| head`) must not kill the run before it has
  // stopped its workers and removed its temporary files: the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  Options options;
  std::string error;
  std::optional<int> exit;
  if (!ParseOptions(argc, argv, &options, &exit, &error)) return ReportUsageError(kTool, error);
  if (exit) return *exit;
  const bool dictionary = !options.columnsMode.empty() || !options.templateMode.empty();
  Provenance provenance;
  provenance.started = UtcNow();
  provenance.options = options.given;
  Format format = FormatOf(options, options.inputs.front());
  for (const std::string& input : options.inputs) {
    if (FormatOf(options, input) != format) {
      return ReportUsageError(kTool, "all inputs must have one format");
    }
  }
  const Format outputFormat = OutputFormat(options, format);
  bool csv = format == Format::kCsv;
  bool csvOutput = outputFormat == Format::kCsv;
  std::string problem = dictionary ? "" : CombinationProblem(options, format, outputFormat);
  if (!problem.empty()) return ReportUsageError(kTool, problem);
  if (!dictionary && !options.out.empty()) {
    options.out = OutputPrefix(options.out, csvOutput ? ".csv" : ".jsonl");
  }
  OutputFiles outputs(options.out, csvOutput, options.summaryJson);
  if (!dictionary && options.explain.asked()) outputs.AddExplanations(options.out);
  if (!outputs.CheckAgainstInputs(options.inputs, &error)) return Fail(error);
  if (!dictionary && !InputSequence::CheckAll(options.inputs, &error)) return Fail(error);

  PluginLibrary plugin;
  if (!LoadAndPrepare(options.host, &plugin, &error)) {
    return Fail(error);
  }
  if (!dictionary && options.explain.asked() && !plugin.LoadExplaining(&error)) {
    return Fail(error);
  }

  std::map<std::string, ModeSchema> modes;
  if (!ParseSchema(plugin.Schema(), &modes, &error)) return Fail(error);
  if (dictionary) return RunDictionary(options, modes);
  TkbDescriptions descriptions;
  if (!RecordSetUp(kTool, options.host, plugin, &provenance, &descriptions, &error)) {
    return Fail(error);
  }
  // The mode the CSV input is read in and the CSV output written in (with the kept columns);
  // JSONL requests name their own.
  ModeSchema csvMode;
  const ModeSchema* mode = nullptr;
  if (csv || csvOutput) {
    const ModeSchema* found = FindMode(modes, options.mode, &error);
    if (found == nullptr) return Fail(error);
    csvMode = *found;
    csvMode.keptColumns = options.keepColumns;
    mode = &csvMode;
  }

  InputSequence inputs(options, format, csv ? mode : nullptr);
  if (!inputs.OpenNext(&error) || !inputs.CheckLaterInputs(&error)) return Fail(error);
  std::fputs(inputs.TakeNotes().c_str(), stderr);
  if (!outputs.Open(mode, &error)) return Fail(error);
  // Said even with --quiet, once the grouping starts: results of the sample data or of the
  // development key must not pass for real ones.
  std::fputs(provenance.Warning(kTool).c_str(), stderr);
  const ModeSchema* outputMode = csvOutput ? mode : nullptr;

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
    options.explain.NoteWritten(result.output[kExplanations]);
    progress.Update(summary.spells(), inputs.bytesDone());
    return true;
  };
  // Not an option: only the scaling benchmark needs one job in a worker, to compare with N.
  const bool forkOne = std::getenv("TKB_GROUP_FORK_ONE") != nullptr;
  const ExplainSelection* explain = options.explain.asked() ? &options.explain : nullptr;
  bool ran =
      RunBatches(&plugin, outputMode, explain, options.jobs, forkOne, produce, consume, &error);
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
  if (inputs.cutByLimit()) summary.trialOf = options.limit;
  provenance.inputs = inputs.TakeRecords();
  provenance.ended = UtcNow();
  const RunReport report{summary, descriptions, provenance, seconds};
  if (!outputs.Commit({SummaryJson(report), SummaryCsv(report), ReportHtml(report)}, &error)) {
    return Fail(error);
  }
  if (!options.quiet) std::fputs(summary.Text(seconds).c_str(), stderr);
  // Said even with --quiet: the output holds only part of the input.
  if (summary.trialOf != 0) {
    std::fprintf(stderr,
                 "tkb-group: a trial run of %llu spells (--limit): the input holds more, which "
                 "were not grouped\n",
                 static_cast<unsigned long long>(options.limit));
  }
  std::fputs(options.explain.MissingWarning(kTool).c_str(), stderr);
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
