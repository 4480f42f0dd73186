#include "group_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "command_line.h"
#include "compare_run.h"
#include "data_dictionary.h"
#include "input_sequence.h"
#include "output_file.h"
#include "output_files.h"
#include "plugin_library.h"
#include "progress.h"
#include "provenance.h"
#include "report_html.h"
#include "schema.h"
#include "summary_report.h"
#include "tariff.h"

namespace tkbtool {
namespace {

constexpr int kSetUpError = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kGroupTool, message.c_str());
  return kSetUpError;
}

// Ends the process once a run's outputs are committed. What is left to do is to free the prepared
// reference data and the run's records, which the system does at once on exit and the allocator
// only slowly: a tenth of a short run. Builds with AddressSanitizer return instead, so that its
// leak check still sees the run through.
int LeaveAfterRun(int status) {
#if defined(__SANITIZE_ADDRESS__)
  return status;
#else
  if (std::fflush(stdout) != 0) {
    _exit(Fail(std::string("cannot write standard output: ") + std::strerror(errno)));
  }
  std::fflush(stderr);
  _exit(status);
#endif
}

// One grouping run, step by step: the options checked against each other and against the
// files, the plug-in set up, the inputs and outputs opened, the batches grouped, and the
// outputs committed with the summary.
class GroupRun {
 public:
  explicit GroupRun(GroupOptions* options) : options_(*options) {}
  GroupRun(const GroupRun&) = delete;
  GroupRun& operator=(const GroupRun&) = delete;

  int Run();

 private:
  // The usage error of options that do not fit each other or the inputs; "" when they fit.
  std::string CheckOptions();
  // Outputs that would overwrite an input, and inputs that cannot be read.
  bool CheckFiles(std::string* error);
  // The plug-in loaded and prepared, its schema read, the tariffs read, the set-up recorded, the
  // CSV mode found.
  bool SetUp(std::string* error);
  // With --tariff: the tariffs read (that of --compare-tariff too), before anything is grouped.
  bool LoadPrices(std::string* error);
  // --compare: the release compared with started in its process, before any thread starts.
  bool StartComparison(std::string* error);
  // The first input opened (its header checked), the later ones checked, the outputs opened.
  bool OpenInputsAndOutputs(std::string* error);
  // Groups every batch into the outputs. The status to end with when the run cannot go on.
  std::optional<int> GroupBatches();
  // Commits the outputs with the summary and reports it.
  int Finish();

  GroupOptions& options_;
  Format format_ = Format::kJsonl;
  Format outputFormat_ = Format::kJsonl;
  Provenance provenance_;
  std::unique_ptr<OutputFiles> outputs_;
  PluginLibrary plugin_;
  std::map<std::string, ModeSchema> modes_;
  TkbDescriptions descriptions_;
  // The mode the CSV input is read in and the CSV output written in (with the kept columns);
  // null when neither is CSV, as JSONL requests name their own.
  ModeSchema csvMode_;
  const ModeSchema* mode_ = nullptr;
  std::unique_ptr<InputSequence> inputs_;
  Tariff tariff_;
  const Tariff* pricing_ = nullptr;  // &tariff_ with --tariff
  // The tariff of the release compared with: --compare-tariff, else --tariff.
  Tariff compareTariff_;
  const Tariff* comparePricing_ = nullptr;
  std::unique_ptr<CompareRun> compare_;  // --compare
  Summary summary_;
  std::chrono::steady_clock::time_point start_;
};

int GroupRun::Run() {
  provenance_.started = UtcNow();
  provenance_.options = options_.given;
  std::string problem = CheckOptions();
  if (!problem.empty()) return ReportUsageError(kGroupTool, problem);
  std::string error;
  if (!CheckFiles(&error) || !SetUp(&error) || !StartComparison(&error) ||
      !OpenInputsAndOutputs(&error)) {
    return Fail(error);
  }
  if (std::optional<int> status = GroupBatches()) return *status;
  return Finish();
}

std::string GroupRun::CheckOptions() {
  format_ = FormatOf(options_, options_.inputs.front());
  for (const std::string& input : options_.inputs) {
    if (FormatOf(options_, input) != format_) return "all inputs must have one format";
  }
  outputFormat_ = OutputFormat(options_, format_);
  std::string problem = CombinationProblem(options_, format_, outputFormat_);
  if (!problem.empty()) return problem;
  const bool csvOutput = outputFormat_ == Format::kCsv;
  if (!options_.out.empty())
    options_.out = OutputPrefix(options_.out, csvOutput ? ".csv" : ".jsonl");
  return "";
}

bool GroupRun::CheckFiles(std::string* error) {
  outputs_ = std::make_unique<OutputFiles>(options_.out, outputFormat_ == Format::kCsv,
                                           options_.summaryJson);
  if (!options_.compareData.empty()) {
    compare_ = std::make_unique<CompareRun>(options_.out, outputs_.get());
  }
  if (options_.explain.asked()) outputs_->AddExplanations(options_.out);
  // The tariffs are read too: no output may overwrite them.
  std::vector<std::string> read = options_.inputs;
  for (const std::string* tariff : {&options_.tariff, &options_.compareTariff}) {
    if (!tariff->empty()) read.push_back(*tariff);
  }
  return outputs_->CheckAgainstInputs(read, error) &&
         InputSequence::CheckAll(options_.inputs, error);
}

bool GroupRun::SetUp(std::string* error) {
  // The data files are hashed for the run's record while the plug-in prepares.
  DataFolderDigest dataDigest(options_.host);
  if (!LoadAndPrepare(options_.host, &plugin_, error) ||
      (options_.explain.asked() && !plugin_.LoadExplaining(error)) ||
      !ParseSchema(plugin_.Schema(), &modes_, error) || !LoadPrices(error) ||
      !RecordSetUp(kGroupTool, options_.host, plugin_, &provenance_, &descriptions_, error,
                   &dataDigest)) {
    return false;
  }
  if (format_ != Format::kCsv && outputFormat_ != Format::kCsv) return true;
  const ModeSchema* found = FindMode(modes_, options_.mode, error);
  if (found == nullptr) return false;
  csvMode_ = *found;
  csvMode_.keptColumns = options_.keepColumns;
  csvMode_.priced = pricing_ != nullptr;
  mode_ = &csvMode_;
  return true;
}

bool GroupRun::LoadPrices(std::string* error) {
  summary_.priced = !options_.tariff.empty();
  if (options_.tariff.empty()) return true;
  if (!LoadTariff(options_.tariff, ModeNames(modes_), &tariff_, error)) return false;
  pricing_ = &tariff_;
  provenance_.tariffs.push_back({options_.tariff, tariff_.bytes(), tariff_.sha256(), true});
  comparePricing_ = pricing_;
  if (options_.compareTariff.empty()) return true;
  if (!LoadTariff(options_.compareTariff, ModeNames(modes_), &compareTariff_, error)) return false;
  comparePricing_ = &compareTariff_;
  provenance_.tariffs.push_back(
      {options_.compareTariff, compareTariff_.bytes(), compareTariff_.sha256(), true});
  return true;
}

bool GroupRun::StartComparison(std::string* error) {
  if (!compare_) return true;
  // The set-up of the run, with the data and key of the release compared with.
  HostOptions release = options_.host;
  release.data = options_.compareData;
  if (release.data.back() != '/') release.data.push_back('/');
  release.keyFile = options_.compareKeyFile;
  const bool forkOne = std::getenv("TKB_GROUP_FORK_ONE") != nullptr;
  return compare_->Start(kGroupTool, &plugin_, release,
                         outputFormat_ == Format::kCsv ? mode_ : nullptr, pricing_, comparePricing_,
                         options_.jobs, forkOne, error);
}

bool GroupRun::OpenInputsAndOutputs(std::string* error) {
  inputs_ =
      std::make_unique<InputSequence>(options_, format_, format_ == Format::kCsv ? mode_ : nullptr);
  if (!inputs_->OpenNext(error) || !inputs_->CheckLaterInputs(error)) return false;
  std::fputs(inputs_->TakeNotes().c_str(), stderr);
  if (!outputs_->Open(mode_, error) || (compare_ && !compare_->WriteHeader(error))) return false;
  // Said even with --quiet, once the grouping starts: results of the sample data or of the
  // development key must not pass for real ones.
  std::fputs(provenance_.Warning(kGroupTool).c_str(), stderr);
  return true;
}

std::optional<int> GroupRun::GroupBatches() {
  uint64_t totalBytes = 0;
  for (const std::string& input : options_.inputs) {
    struct stat info;
    if (input != "-" && stat(input.c_str(), &info) == 0) totalBytes += info.st_size;
  }
  Progress progress(!options_.quiet, totalBytes);
  start_ = std::chrono::steady_clock::now();

  std::string inputError;
  std::string outputError;
  auto produce = [&](WorkBatch* batch) {
    // Called once the workers are forked (or, with one job, in the process itself).
    inputs_->AllowHashingThreads();
    return inputs_->NextBatch(batch, &inputError) && (!compare_ || compare_->Send(*batch));
  };
  auto consume = [&](const BatchResult& result) {
    if (!outputs_->Write(result, &outputError)) return false;
    if (compare_ && !compare_->Take(result, &outputError)) return false;
    std::string notes = inputs_->TakeNotes();
    if (!notes.empty() || !result.messages.empty()) {
      progress.Clear();
      std::fputs(notes.c_str(), stderr);
      std::fputs(result.messages.c_str(), stderr);
    }
    options_.explain.NoteWritten(result.output[kExplanations]);
    progress.Update(summary_.spells(), inputs_->bytesDone());
    return true;
  };
  // Not an option: only the scaling benchmark needs one job in a worker, to compare with N.
  const bool forkOne = std::getenv("TKB_GROUP_FORK_ONE") != nullptr;
  GrouperSetup setup;
  setup.plugin = &plugin_;
  setup.csvMode = outputFormat_ == Format::kCsv ? mode_ : nullptr;
  setup.tariff = pricing_;
  setup.explain = options_.explain.asked() ? &options_.explain : nullptr;
  setup.recordGroupings = compare_ != nullptr;
  // An input of fewer batches than --jobs starts only a worker for each: the batches for one
  // each are read before any starts.
  const size_t jobs = static_cast<size_t>(options_.jobs);
  const int workers = static_cast<int>(std::max<size_t>(1, inputs_->ReadAhead(jobs)));
  std::string error;
  bool ran = RunBatches(setup, workers, forkOne, produce, consume, &summary_, &error);
  if (outputs_->brokenPipe()) {
    progress.Clear();
    return kBrokenPipe;
  }
  progress.Finish();
  std::fputs(inputs_->TakeNotes().c_str(), stderr);
  // The first cause is reported; the outputs are not committed, so nothing is replaced.
  if (!outputError.empty()) return Fail(outputError);
  if (!ran) return Fail(error);
  if (!inputError.empty()) return Fail(inputError);
  if (compare_ && !compare_->Finish(&error)) return Fail(error);
  return std::nullopt;
}

int GroupRun::Finish() {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (inputs_->cutByLimit()) summary_.trialOf = options_.limit;
  provenance_.inputs = inputs_->TakeRecords();
  provenance_.ended = UtcNow();
  const RunReport report{summary_, descriptions_, provenance_, seconds};
  std::string error;
  SummaryTexts texts;
  texts.json = [&] {
    std::string json = SummaryJson(report);
    return compare_ ? compare_->SummaryJson(json, descriptions_) : json;
  };
  texts.csv = [&] {
    std::string csv = SummaryCsv(report);
    return compare_ ? compare_->SummaryCsv(csv) : csv;
  };
  texts.html = [&] {
    std::string html = ReportHtml(report);
    return compare_ ? compare_->SummaryHtml(html, descriptions_) : html;
  };
  if (!outputs_->Commit(texts, &error)) return Fail(error);
  if (!options_.quiet) std::fputs(summary_.Text(seconds).c_str(), stderr);
  if (!options_.quiet && compare_) std::fputs(compare_->Text().c_str(), stderr);
  // Said even with --quiet: the output holds only part of the input.
  if (summary_.trialOf != 0) {
    std::fprintf(stderr,
                 "tkb-group: a trial run of %llu spells (--limit): the input holds more, which "
                 "were not grouped\n",
                 static_cast<unsigned long long>(options_.limit));
  }
  std::fputs(options_.explain.MissingWarning(kGroupTool).c_str(), stderr);
  return LeaveAfterRun(summary_.rejected() > 0 ? 1 : 0);
}

}  // namespace

int RunGrouping(GroupOptions* options) {
  GroupRun run(options);
  return run.Run();
}

int RunDictionary(const GroupOptions& options) {
  PluginLibrary plugin;
  std::map<std::string, ModeSchema> modes;
  std::string error;
  if (!LoadAndPrepare(options.host, &plugin, &error) ||
      !ParseSchema(plugin.Schema(), &modes, &error)) {
    return Fail(error);
  }
  bool columns = !options.columnsMode.empty();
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

}  // namespace tkbtool
