// The HTML report of a run (PREFIX.report.html): one self-contained page that an analyst opens
// offline or mails on. It holds the sums of the outcomes at spell and episode level, bar charts of
// the spells and episodes by outcome, of every TKB (with its description) and of the errors by
// field, the errors by field and message, and the provenance. Its style is inline and its charts
// are drawn with CSS: it fetches nothing and runs no script.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_REPORT_HTML_H_
#define TKBGROUP_TOOLS_TKB_GROUP_REPORT_HTML_H_

#include <string>

#include "summary_report.h"

namespace tkbtool {

std::string ReportHtml(const RunReport& report);

// `text` with the characters HTML gives a meaning escaped.
std::string HtmlEscaped(const std::string& text);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_REPORT_HTML_H_
