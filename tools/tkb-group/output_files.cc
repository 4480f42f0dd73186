#include "output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "batch_grouper.h"

namespace tkbtool {
namespace {

// Whether two names lead to one file: the same name ("-" aside, which is standard input for an
// input and standard output for an output), or the same device and inode of a regular file,
// whatever links lead there. Only regular files count: a device or FIFO named twice is not
// overwritten by the other use.
bool SameFile(const std::string& output, const std::string& input) {
  if (output == input && output != "-") return true;
  struct stat a, b;
  bool known = (output == "-" ? fstat(STDOUT_FILENO, &a) : stat(output.c_str(), &a)) == 0 &&
               (input == "-" ? fstat(STDIN_FILENO, &b) : stat(input.c_str(), &b)) == 0;
  return known && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string OutputName(const std::string& option, const std::string& path) {
  if (option.empty()) return "standard output";
  return (option == "--summary-json" ? "the summary file " : "the output ") + path;
}

}  // namespace

OutputFiles::OutputFiles(const std::string& prefix, bool csv, const std::string& summaryJson) {
  if (!csv) {
    Add(kJsonl, prefix.empty() ? "" : "--out", prefix.empty() ? "-" : prefix + ".jsonl");
  } else {
    Add(kEpisodes, "--out", prefix + ".episodes.csv");
    Add(kSpells, "--out", prefix + ".spells.csv");
    Add(kErrors, "--out", prefix + ".errors.csv");
  }
  if (!prefix.empty()) {
    Add(kSummaryCsv, "--out", prefix + ".summary.csv");
    Add(kReport, "--out", prefix + ".report.html");
  }
  if (!summaryJson.empty()) Add(kSummaryJson, "--summary-json", summaryJson);
}

void OutputFiles::AddExplanations(const std::string& prefix) {
  // Among the streams, ahead of the summary files, which are written once the results are whole.
  auto summaries = std::find_if(outputs_.begin(), outputs_.end(),
                                [](const Output& output) { return output.stream >= kStreamCount; });
  // Named by --out: the fix for an explain file in the way is another prefix.
  outputs_.insert(summaries, Output{kExplanations, "--out",
                                    std::make_unique<OutputFile>(prefix + ".explain.jsonl")});
}

void OutputFiles::Add(int stream, const std::string& option, const std::string& path) {
  outputs_.push_back(Output{stream, option, std::make_unique<OutputFile>(path)});
}

OutputFile* OutputFiles::AddFile(const std::string& path) {
  Add(kCallersFile, "--out", path);
  return outputs_.back().file.get();
}

bool OutputFiles::CheckAgainstInputs(const std::vector<std::string>& inputs,
                                     std::string* error) const {
  for (const Output& output : outputs_) {
    const std::string& path = output.file->path();
    for (const std::string& input : inputs) {
      if (!SameFile(path, input)) continue;
      *error = OutputName(output.option, path) + " is the input " +
               (input == "-" ? std::string("standard input") : input) +
               (output.option.empty() ? "; send standard output elsewhere"
                                      : "; choose another " + output.option);
      return false;
    }
    if (output.stream != kSummaryJson) continue;
    for (const Output& other : outputs_) {
      if (&other == &output || other.option.empty() || !SameFile(path, other.file->path())) {
        continue;
      }
      *error = OutputName(output.option, path) + " is also an output of --out; choose another " +
               output.option;
      return false;
    }
  }
  return true;
}

bool OutputFiles::Open(const ModeSchema* csvMode, std::string* error) {
  for (Output& output : outputs_) {
    if (!output.file->Open(error)) return false;
  }
  if (csvMode == nullptr) return true;
  for (Output& output : outputs_) {
    std::string header = output.stream == kEpisodes ? BatchGrouper::EpisodesHeader(*csvMode)
                         : output.stream == kSpells ? BatchGrouper::SpellsHeader(*csvMode)
                         : output.stream == kErrors ? BatchGrouper::ErrorsHeader()
                                                    : std::string();
    if (!output.file->Write(header, error)) return false;
  }
  return true;
}

bool OutputFiles::Write(const BatchResult& result, std::string* error) {
  for (Output& output : outputs_) {
    if (output.stream < kStreamCount && !output.file->Write(result.output[output.stream], error)) {
      return false;
    }
  }
  return true;
}

bool OutputFiles::Commit(const SummaryTexts& summaries, std::string* error) {
  // The summaries are written only once the results are on disk: written directly (to a FIFO or
  // /dev/stdout), they cannot be taken back if the results fail.
  for (Output& output : outputs_) {
    const std::function<std::string()>* make = output.stream == kSummaryJson  ? &summaries.json
                                               : output.stream == kSummaryCsv ? &summaries.csv
                                               : output.stream == kReport     ? &summaries.html
                                                                              : nullptr;
    if (make != nullptr && !output.file->Write((*make)(), error)) return false;
    if (!output.file->Finish(error)) return false;
  }
  for (Output& output : outputs_) {
    if (!output.file->Commit(error)) return false;
  }
  return true;
}

bool OutputFiles::brokenPipe() const {
  for (const Output& output : outputs_) {
    if (output.file->brokenPipe()) return true;
  }
  return false;
}

}  // namespace tkbtool
