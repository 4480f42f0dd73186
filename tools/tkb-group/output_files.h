// OutputFiles is the set of result files of one tkb-group run: the responses (PREFIX.jsonl, or
// standard output) or the three CSV files of a mode; with --out, the summary CSV and the HTML
// report of the run (PREFIX.summary.csv, PREFIX.report.html); the explanations of the spells
// asked for (PREFIX.explain.jsonl); and the summary JSON when one is asked for. The set appears
// together or not at all: each file is written under a temporary name beside its own (see
// OutputFile), and Commit renames them into place only once every one is written and on disk. A run
// that fails before Commit, or a set destroyed without it, leaves every final name holding what it
// held before. Outputs that are written directly (standard output, a FIFO, a device) cannot be held
// back: they get what was written before the failure.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_OUTPUT_FILES_H_
#define TKBGROUP_TOOLS_TKB_GROUP_OUTPUT_FILES_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"
#include "schema.h"
#include "work.h"

namespace tkbtool {

// What makes the texts of the files that summarise a run, once it is complete. Each is called
// only when the run writes its file: a report of every TKB takes a while to make.
struct SummaryTexts {
  std::function<std::string()> json;
  std::function<std::string()> csv;
  std::function<std::string()> html;
};

class OutputFiles {
 public:
  // JSONL: `prefix` + ".jsonl", or standard output for an empty prefix. CSV: `prefix` +
  // ".episodes.csv", ".spells.csv" and ".errors.csv". A prefix also names `prefix` +
  // ".summary.csv" and ".report.html". `summaryJson` empty: no summary JSON file.
  OutputFiles(const std::string& prefix, bool csv, const std::string& summaryJson);
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Adds `prefix` + ".explain.jsonl", which takes the stream kExplanations. To be called before
  // CheckAgainstInputs.
  void AddExplanations(const std::string& prefix);

  // False with *error set when an output is the same file as one of `inputs` ("-" is standard
  // input), by name or by what it leads to (a link, another name of the same file), or when
  // the summary file is one of the other outputs. To be asked before Open.
  bool CheckAgainstInputs(const std::vector<std::string>& inputs, std::string* error) const;

  // Opens every output, and writes the CSV headers of `csvMode` (CSV only), so that a missing or
  // read-only folder shows before anything is grouped.
  bool Open(const ModeSchema* csvMode, std::string* error);

  bool Write(const BatchResult& result, std::string* error);

  // Adds a file that its caller writes (such as the comparison of two releases), committed with
  // the set; to be asked before CheckAgainstInputs and Open. The set owns the file.
  OutputFile* AddFile(const std::string& path);

  // Finishes every output, makes and writes the summary texts of the files there are, and moves
  // the set into place.
  bool Commit(const SummaryTexts& summaries, std::string* error);

  // Whether the last failed write found no reader on a pipe (standard output closed by a
  // reader that has all it wants).
  bool brokenPipe() const;

 private:
  // The summary files, after the streams.
  static constexpr int kSummaryJson = kStreamCount;
  static constexpr int kSummaryCsv = kStreamCount + 1;
  static constexpr int kReport = kStreamCount + 2;
  static constexpr int kCallersFile = kStreamCount + 3;
  struct Output {
    int stream;          // the Stream it takes, or one of the summary files
    std::string option;  // the option that named it, for messages; "" for standard output
    std::unique_ptr<OutputFile> file;
  };

  void Add(int stream, const std::string& option, const std::string& path);

  std::vector<Output> outputs_;  // the summary files after the streams
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_OUTPUT_FILES_H_
