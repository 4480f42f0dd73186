// The comparison of two releases (release_compare.h) in the files that summarise a run: a member
// of the summary JSON, rows of the summary CSV and a section of the HTML report, each added to
// what the run's own summary wrote, which stays as it is up to where the comparison is added.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_COMPARE_REPORT_H_
#define TKBGROUP_TOOLS_TKB_GROUP_COMPARE_REPORT_H_

#include <string>

#include "provenance.h"
#include "release_compare.h"
#include "tkb_descriptions.h"

namespace tkbtool {

// The summary JSON `json` (one object and "\n", as SummaryJson writes it) with the member
// "Compare" added last: the reference data of the second release (its folder, files and key, from
// `releaseB`) and the counts of `comparison`. The descriptions are those of the two releases.
std::string WithCompareMember(const std::string& json, const ReleaseComparison& comparison,
                              const Provenance& releaseB, const TkbDescriptions& descriptionsA,
                              const TkbDescriptions& descriptionsB);

// The summary CSV `csv` with the rows of the second release's data and of the comparison added.
std::string WithCompareRows(const std::string& csv, const ReleaseComparison& comparison,
                            const Provenance& releaseB, const TkbDescriptions& descriptionsB);

// The HTML report `html` (as ReportHtml writes it) with a section on the comparison before its
// provenance: the second release's data folder, the changes by mode and the most frequent
// transitions with their descriptions.
std::string WithCompareSection(const std::string& html, const ReleaseComparison& comparison,
                               const Provenance& releaseB, const TkbDescriptions& descriptionsA,
                               const TkbDescriptions& descriptionsB);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_COMPARE_REPORT_H_
