// UploadJob groups one uploaded extract, in the formats of tkb-group (JSONL requests, or CSV rows
// of one mode), one batch at a time: the server reports progress between two steps, and single
// requests reach the plug-in in between. The upload and the output files are kept in unnamed
// temporary files, and the final line, which carries the output files in base64, is sent in
// pieces read from them, so the job holds one batch in memory whatever the size of the upload.
// One thread at a time may use a job.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_UPLOAD_JOB_H_
#define TKBGROUP_TOOLS_TKB_SERVE_UPLOAD_JOB_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "csv.h"
#include "grouping_service.h"
#include "input_digest.h"
#include "release_compare.h"
#include "schema.h"
#include "spell_source.h"
#include "spool_file.h"
#include "summary.h"

namespace tkbtool {

class UploadJob {
 public:
  // `upload` holds the extract, named `name` in its summary. `mode` is needed for CSV (null for
  // JSONL) and must outlive the job; `rules` say how its header is read.
  UploadJob(std::unique_ptr<SpoolFile> upload, std::string name, Format format,
            const ModeSchema* mode, HeaderRules rules);
  ~UploadJob();
  UploadJob(const UploadJob&) = delete;
  UploadJob& operator=(const UploadJob&) = delete;

  // Opens the upload and reads the CSV header. False with *error set when the upload is empty, a
  // CSV upload has no header row or one that does not fit the mode, or the output files cannot
  // be made.
  bool Start(std::string* error);

  enum class Step { kMore, kLast, kFailed };

  // Sets *piece to the next piece of the answer. While there is input, it groups the next batch
  // through `service` and gives a progress line. Then it gives the final line (the summary, the
  // output files with the summary CSV and the HTML report, and the messages) in pieces, kLast with
  // the last. Each line is one JSON object
  // and ends with "\n". An output file that cannot be written ends the answer with a line of
  // {"Error": ...} instead (kLast); one that cannot be read back while the final line is on its
  // way gives kFailed, and the answer must be abandoned.
  Step Next(GroupingService* service, std::string* piece);

 private:
  bool Group(GroupingService* service, std::string* piece);
  bool StartComparison(const GroupingService& service, std::string* piece);
  bool GroupCompared(GroupingService* service, const ModeSchema* csvMode, BatchResult* result,
                     std::string* piece);
  void MakeSummaries(const GroupingService& service);
  Step NextOfFinalLine(std::string* piece);
  std::string ProgressLine() const;
  std::string FinalLineStart() const;
  std::string FinalLineEnd() const;

  std::unique_ptr<SpoolFile> upload_;
  std::string name_;
  Format format_;
  const ModeSchema* mode_;
  HeaderRules rules_;

  std::unique_ptr<InputStream> stream_;
  std::unique_ptr<SpellSource> source_;
  WorkBatch batch_;
  SpoolFile outputs_[kStreamCount];  // those of the format are opened
  // With a release to compare with: the comparison of the spells, and its file.
  std::unique_ptr<ReleaseComparison> comparison_;
  SpoolFile compare_;
  std::string groupings_;
  std::string compareRows_;
  Summary summary_;
  InputDigest digest_;  // of the upload, as read
  std::string started_;
  // Made when the grouping ends: the summary JSON and the files of the summary CSV and report.
  std::string summaryJson_;
  std::string summaryFiles_;
  std::vector<std::string> notes_;  // on the upload as a whole: columns ignored, rows as spells
  std::vector<std::string> messages_;
  uint64_t messagesLeftOut_ = 0;
  std::chrono::steady_clock::time_point start_;

  bool grouping_ = true;
  size_t file_ = 0;           // the output file the final line is at
  bool fileStarted_ = false;  // its members before the base64 are sent
  std::string chunk_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_UPLOAD_JOB_H_
