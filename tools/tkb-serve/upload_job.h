// UploadJob groups one uploaded extract, in the formats of tkb-group (JSONL requests, or CSV rows
// of one mode), one batch at a time: the server reports progress between two steps, and single
// requests reach the plug-in in between. The job owns a copy of the upload and builds the output
// files in memory, so nothing is read or written on disk. One thread at a time may use a job.
#ifndef TKBGROUP_TOOLS_TKB_SERVE_UPLOAD_JOB_H_
#define TKBGROUP_TOOLS_TKB_SERVE_UPLOAD_JOB_H_

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "csv.h"
#include "grouping_service.h"
#include "schema.h"
#include "spell_source.h"
#include "summary.h"

namespace tkbtool {

class UploadJob {
 public:
  // `mode` is needed for CSV (null for JSONL) and must outlive the job; `rules` say how its
  // header is read.
  UploadJob(std::string upload, Format format, const ModeSchema* mode, HeaderRules rules);
  ~UploadJob();
  UploadJob(const UploadJob&) = delete;
  UploadJob& operator=(const UploadJob&) = delete;

  // Opens the upload and reads the CSV header. False with *error set when the upload is empty, or
  // when a CSV upload has no header row or one that does not fit the mode.
  bool Start(std::string* error);

  // Groups the next batch through `service` and sets *line to a progress line. When the input is
  // used up it sets *line to the final line instead (the summary and the output files) and
  // returns false. Each line is one JSON object and ends with "\n".
  bool Step(GroupingService* service, std::string* line);

 private:
  std::string ProgressLine() const;
  std::string FinalLine() const;

  std::string upload_;
  Format format_;
  const ModeSchema* mode_;
  HeaderRules rules_;

  FILE* file_ = nullptr;
  std::unique_ptr<InputStream> stream_;
  std::unique_ptr<SpellSource> source_;
  WorkBatch batch_;
  BatchResult result_;  // every batch appended: the output files, the summary, the messages
  std::vector<std::string> notes_;  // on the upload as a whole: columns ignored, rows as spells
  std::vector<std::string> messages_;
  uint64_t messagesLeftOut_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SERVE_UPLOAD_JOB_H_
