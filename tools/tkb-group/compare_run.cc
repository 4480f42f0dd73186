#include "compare_run.h"

#include "csv.h"

namespace tkbtool {

CompareRun::CompareRun(const std::string& prefix, OutputFiles* outputs)
    : file_(outputs->AddFile(prefix + ".compare.csv")) {}

bool CompareRun::Start(const char* tool, PluginLibrary* plugin, const HostOptions& release,
                       const ModeSchema* csvMode, const Tariff* tariffA, const Tariff* tariffB,
                       int jobs, bool forkOne, std::string* error) {
  if (!release_.Start(tool, plugin, release, "--compare", csvMode, tariffB, jobs, forkOne, error)) {
    return false;
  }
  comparison_ = std::make_unique<ReleaseComparison>(tariffA != nullptr && tariffB != nullptr);
  return true;
}

bool CompareRun::WriteHeader(std::string* error) {
  std::string header;
  AppendCsvRow(comparison_->Columns(), &header);
  return file_->Write(header, error);
}

bool CompareRun::Send(const WorkBatch& batch) { return release_.Send(batch, &sendError_); }

bool CompareRun::Take(const BatchResult& result, std::string* error) {
  if (!release_.Receive(&groupings_, error)) return false;
  rows_.clear();
  return comparison_->AddBatch(result.groupings, groupings_, &rows_, error) &&
         file_->Write(rows_, error);
}

bool CompareRun::Finish(std::string* error) {
  // A batch that could not be sent most often means that the process has ended; how it ended
  // says more than the broken pipe.
  if (release_.Finish(error)) {
    if (sendError_.empty()) return true;
    *error = sendError_;
  }
  return false;
}

std::string CompareRun::SummaryJson(const std::string& json,
                                    const TkbDescriptions& descriptionsA) const {
  return WithCompareMember(json, *comparison_, release_.provenance(), descriptionsA,
                           release_.descriptions());
}

std::string CompareRun::SummaryCsv(const std::string& csv) const {
  return WithCompareRows(csv, *comparison_, release_.provenance(), release_.descriptions());
}

std::string CompareRun::SummaryHtml(const std::string& html,
                                    const TkbDescriptions& descriptionsA) const {
  return WithCompareSection(html, *comparison_, release_.provenance(), descriptionsA,
                            release_.descriptions());
}

std::string CompareRun::Text() const { return comparison_->Text(release_.provenance().dataFolder); }

}  // namespace tkbtool
