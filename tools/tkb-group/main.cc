// tkb-group: groups whole extracts (JSONL requests or CSV rows) through the plug-in, loaded
// with dlopen like any host. See Usage() for the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch_grouper.h"
#include "batch_runner.h"
#include "csv.h"
#include "host_setup.h"
#include "plugin_library.h"
#include "schema.h"
#include "spell_source.h"

namespace tkbtool {
namespace {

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
      "                       SpellId, when the header has it; a NAME given must be there)\n"
      "  --out PREFIX         JSONL: write PREFIX.jsonl (default: standard output);\n"
      "                       CSV (required): PREFIX.episodes.csv, PREFIX.spells.csv,\n"
      "                       PREFIX.errors.csv\n"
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
      "exit status: 0 every record grouped or answered, 1 some input records rejected,\n"
      "2 usage or set-up error.\n",
      out);
}

struct Options {
  HostOptions host;
  std::string format;
  std::string mode;
  std::string spellColumn = "SpellId";
  bool spellColumnGiven = false;  // named on the command line, so the header must hold it
  std::string out;
  std::string summaryJson;
  int jobs = 0;
  bool quiet = false;
  std::vector<std::string> inputs;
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
      return true;
    };
    std::string jobs;
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::exit(0);
    } else if (arg == "--quiet") {
      options->quiet = true;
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
      options->spellColumnGiven = true;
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

class OutputFiles {
 public:
  bool Open(const Options& options, bool csv, const ModeSchema* mode, std::string* error) {
    if (!csv) {
      if (options.out.empty()) {
        files_[kJsonl] = stdout;
        return true;
      }
      return OpenOne(kJsonl, options.out + ".jsonl", "", error);
    }
    return OpenOne(kEpisodes, options.out + ".episodes.csv", BatchGrouper::EpisodesHeader(*mode),
                   error) &&
           OpenOne(kSpells, options.out + ".spells.csv", BatchGrouper::SpellsHeader(*mode),
                   error) &&
           OpenOne(kErrors, options.out + ".errors.csv", BatchGrouper::ErrorsHeader(), error);
  }
  void Write(const BatchResult& result) {
    for (int stream = 0; stream < kStreamCount; ++stream) {
      if (files_[stream] != nullptr && !result.output[stream].empty()) {
        std::fwrite(result.output[stream].data(), 1, result.output[stream].size(), files_[stream]);
      }
    }
  }
  bool Close() {
    bool ok = true;
    for (FILE*& file : files_) {
      if (file == nullptr) continue;
      ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
      if (file != stdout) ok = std::fclose(file) == 0 && ok;
      file = nullptr;
    }
    return ok;
  }

 private:
  bool OpenOne(int stream, const std::string& path, const std::string& header, std::string* error) {
    files_[stream] = std::fopen(path.c_str(), "wb");
    if (files_[stream] == nullptr) {
      *error = "cannot write " + path;
      return false;
    }
    std::fputs(header.c_str(), files_[stream]);
    return true;
  }

  FILE* files_[kStreamCount] = {};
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
    file_ = input == "-" ? stdin : std::fopen(input.c_str(), "rb");
    if (file_ == nullptr) {
      *error = "cannot read " + input;
      return false;
    }
    stream_ = std::make_unique<InputStream>(file_);
    source_ =
        std::make_unique<SpellSource>(stream_.get(), name, format_, mode_, options_.spellColumn);
    if (!source_->Start(error)) return false;
    if (format_ == Format::kCsv && options_.spellColumnGiven && !source_->hasSpellColumn()) {
      *error = name + ": the spell column " + options_.spellColumn +
               " named by --spell-column is not in the header";
      return false;
    }
    return true;
  }

  // The next batch from the current input or the ones after it; false at the end of the last,
  // or with *error set when one cannot be opened.
  bool NextBatch(WorkBatch* batch, std::string* error) {
    for (;;) {
      if (source_ && source_->NextBatch(kBatchUnits, batch)) {
        bytesDone_ = bytesBefore_ + stream_->bytesRead();
        return true;
      }
      if (!OpenNext(error)) return false;
    }
  }

  // Bytes of input read so far; safe to read while another thread takes batches.
  uint64_t bytesDone() const { return bytesDone_; }

 private:
  void CloseCurrent() {
    if (!source_) return;
    bytesBefore_ += stream_->bytesRead();
    source_.reset();
    stream_.reset();
    if (file_ != stdin) std::fclose(file_);
    file_ = nullptr;
  }

  const Options& options_;
  Format format_;
  const ModeSchema* mode_;
  size_t next_ = 0;
  FILE* file_ = nullptr;
  std::unique_ptr<InputStream> stream_;
  std::unique_ptr<SpellSource> source_;
  uint64_t bytesBefore_ = 0;
  std::atomic<uint64_t> bytesDone_{0};
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "tkb-group: %s\n", message.c_str());
  return kUsageError;
}

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    Usage(stderr);
    return Fail(error);
  }
  Format format = FormatOf(options, options.inputs.front());
  for (const std::string& input : options.inputs) {
    if (FormatOf(options, input) != format) return Fail("all inputs must have one format");
  }
  bool csv = format == Format::kCsv;
  if (csv && options.mode.empty()) return Fail("CSV input needs --mode");
  if (csv && options.out.empty()) return Fail("CSV input needs --out PREFIX");

  PluginLibrary plugin;
  if (!LoadAndPrepare(options.host, &plugin, &error)) {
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
  if (!inputs.OpenNext(&error)) return Fail(error);
  OutputFiles outputs;
  if (!outputs.Open(options, csv, mode, &error)) return Fail(error);

  uint64_t totalBytes = 0;
  for (const std::string& input : options.inputs) {
    struct stat info;
    if (input != "-" && stat(input.c_str(), &info) == 0) totalBytes += info.st_size;
  }
  Progress progress(!options.quiet, totalBytes);
  Summary summary;
  auto start = std::chrono::steady_clock::now();

  std::string inputError;
  auto produce = [&](WorkBatch* batch) { return inputs.NextBatch(batch, &inputError); };
  auto consume = [&](const BatchResult& result) {
    outputs.Write(result);
    if (!result.messages.empty()) {
      progress.Clear();
      std::fputs(result.messages.c_str(), stderr);
    }
    summary.Merge(result.summary);
    progress.Update(summary.spells + summary.rejected, inputs.bytesDone());
  };
  bool ran = RunBatches(&plugin, mode, options.jobs, produce, consume, &error);
  progress.Finish();
  if (!outputs.Close()) return Fail("cannot finish writing the output");
  if (!ran) return Fail(error);
  if (!inputError.empty()) return Fail(inputError);

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!options.quiet) std::fputs(summary.Text(seconds).c_str(), stderr);
  if (!options.summaryJson.empty()) {
    std::ofstream json(options.summaryJson, std::ios::binary);
    json << summary.Json(seconds);
    if (!json) return Fail("cannot write " + options.summaryJson);
  }
  return summary.rejected > 0 ? 1 : 0;
}

}  // namespace
}  // namespace tkbtool

int main(int argc, char** argv) { return tkbtool::Run(argc, argv); }
