// CompareRun is tkb-group's --compare: every batch of the run is grouped a second time under
// another release of the reference data (SecondRelease), and the groupings of the two releases
// are paired into PREFIX.compare.csv, a file of the run's OutputFiles, and into the comparison's
// part of the summaries. The run's own results are untouched by it.
//
// The caller adds it before the outputs are checked and opened, starts it before starting any
// thread, calls Send for each batch produced (from the thread that produces them) and Take for
// each result in order (from the thread that consumes them), and Finish once the run is done.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_COMPARE_RUN_H_
#define TKBGROUP_TOOLS_TKB_GROUP_COMPARE_RUN_H_

#include <memory>
#include <string>

#include "compare_report.h"
#include "host_setup.h"
#include "output_files.h"
#include "plugin_library.h"
#include "provenance.h"
#include "release_compare.h"
#include "second_release.h"
#include "tkb_descriptions.h"

namespace tkbtool {

class CompareRun {
 public:
  // Adds `prefix` + ".compare.csv" to `outputs`, which must outlive the comparison.
  CompareRun(const std::string& prefix, OutputFiles* outputs);
  CompareRun(const CompareRun&) = delete;
  CompareRun& operator=(const CompareRun&) = delete;

  // Records the second release's provenance and TKB descriptions and starts its process
  // (`release` holds its data folder and key file). With `tariffA` the run is priced, and the
  // second release with `tariffB`. False with *error set when its data cannot be read or does
  // not prepare.
  bool Start(const char* tool, PluginLibrary* plugin, const HostOptions& release,
             const ModeSchema* csvMode, const Tariff* tariffA, const Tariff* tariffB, int jobs,
             bool forkOne, std::string* error);

  // Once the outputs are open: the header row of the comparison file.
  bool WriteHeader(std::string* error);

  // False, keeping the reason for Finish, when the batch cannot be sent: the run must then end
  // with Finish's error, not take the batches sent as all there were.
  bool Send(const WorkBatch& batch);

  // Pairs the result of the run with the second release's groupings of the same batch and writes
  // the rows; false with *error set when either is missing or the file cannot be written.
  bool Take(const BatchResult& result, std::string* error);

  // After the run: false with *error set when the second release's process did not take or
  // answer every batch, saying how it ended when it did.
  bool Finish(std::string* error);

  // The run's summaries with the comparison added: a "Compare" member of the JSON object, rows
  // of the CSV, a section of the HTML report, and lines of the text for standard error.
  std::string SummaryJson(const std::string& json, const TkbDescriptions& descriptionsA) const;
  std::string SummaryCsv(const std::string& csv) const;
  std::string SummaryHtml(const std::string& html, const TkbDescriptions& descriptionsA) const;
  std::string Text() const;

 private:
  OutputFile* file_;
  SecondRelease release_;
  std::unique_ptr<ReleaseComparison> comparison_;  // made by Start
  std::string groupings_;
  std::string rows_;
  std::string sendError_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_COMPARE_RUN_H_
