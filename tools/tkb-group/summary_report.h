// The summary of a run as the files that carry it: the JSON of --summary-json (and of tkb-serve's
// batch answer) and the summary CSV (PREFIX.summary.csv). Both lead with the provenance, and hold
// the counts of every outcome at spell and episode level, every TKB with its description and
// every error by field and message. The HTML report is in report_html.h.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_REPORT_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_REPORT_H_

#include <string>

#include "provenance.h"
#include "summary.h"
#include "tkb_descriptions.h"

namespace tkbtool {

// What a report of a run is made of; the three must outlive it.
struct RunReport {
  const Summary& summary;
  const TkbDescriptions& descriptions;
  const Provenance& provenance;
  double seconds;  // how long the grouping took
};

// One JSON object and a final "\n".
std::string SummaryJson(const RunReport& report);

// The rows of the summary CSV, its header first: Section, Name, Value, Count, Description.
std::string SummaryCsv(const RunReport& report);

// The description of `tkb` in the code table, or "" when it has none.
const std::string& DescriptionOf(const TkbDescriptions& descriptions, const std::string& tkb);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_REPORT_H_
