#include "compare_report.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>
#include <vector>

#include "report_html.h"
#include "summary_report.h"

namespace tkbtool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The transitions the report lists; the comparison file has every spell.
constexpr size_t kReportedTransitions = 50;

std::string Cell(const std::string& text, bool count = false) {
  return std::string(count ? "<td class=\"count\">" : "<td>") + HtmlEscaped(text) + "</td>";
}

// A row of a table whose first `labels` cells are labels and the rest figures; a heading row
// when `key` is empty.
std::string Row(const std::vector<std::string>& cells, size_t labels, const std::string& key) {
  std::string row = key.empty() ? "<tr>" : "<tr data-key=\"" + HtmlEscaped(key) + "\">";
  for (size_t i = 0; i < cells.size(); ++i) {
    row += key.empty() ? "<th>" + HtmlEscaped(cells[i]) + "</th>" : Cell(cells[i], i >= labels);
  }
  return row + "</tr>\n";
}

std::vector<std::string> CountCells(const std::string& label, const ChangeCounts& counts,
                                    bool priced) {
  std::vector<std::string> cells{label,
                                 WithThousands(counts.spells),
                                 WithThousands(counts.spellsChanged),
                                 WithThousands(counts.episodes),
                                 WithThousands(counts.episodesChanged),
                                 WithThousands(counts.newlyUngroupable),
                                 WithThousands(counts.newlyGrouped)};
  if (priced) {
    for (Money value : {counts.value.valueA, counts.value.valueB, counts.value.valueMoved}) {
      cells.push_back(MoneyWithThousands(value));
    }
  }
  return cells;
}

std::string Described(const std::string& tkb, const TkbDescriptions& descriptions) {
  if (tkb.empty()) return "(none)";
  const std::string& description = DescriptionOf(descriptions, tkb);
  return description.empty() ? tkb : tkb + " " + description;
}

}  // namespace

std::string WithCompareMember(const std::string& json, const ReleaseComparison& comparison,
                              const Provenance& releaseB, const TkbDescriptions& descriptionsA,
                              const TkbDescriptions& descriptionsB) {
  size_t close = json.rfind('}');
  if (close == std::string::npos) return json;
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("Compare");
  writer.StartObject();
  releaseB.WriteDataJsonMembers(&writer);
  comparison.WriteJsonMembers(descriptionsA, descriptionsB, &writer);
  writer.EndObject();
  writer.EndObject();
  // The member is spliced in, so that the summary keeps its bytes up to here. Its text is an
  // object written as {"Compare":{...}}: what lies between its braces joins the summary's.
  std::string member(buffer.GetString() + 1, buffer.GetSize() - 2);
  bool empty = json.find_first_not_of(" \n\r\t", json.find('{') + 1) == close;
  return json.substr(0, close) + (empty ? "" : ",") + member + json.substr(close);
}

std::string WithCompareRows(const std::string& csv, const ReleaseComparison& comparison,
                            const Provenance& releaseB, const TkbDescriptions& descriptionsB) {
  std::string rows = csv;
  releaseB.AppendDataCsvRows("compare ", &rows);
  comparison.AppendCsvRows(descriptionsB, &rows);
  return rows;
}

std::string WithCompareSection(const std::string& html, const ReleaseComparison& comparison,
                               const Provenance& releaseB, const TkbDescriptions& descriptionsA,
                               const TkbDescriptions& descriptionsB) {
  const bool priced = comparison.priced();
  std::string out = "<section id=\"compare\">\n<h2>Compared with " +
                    HtmlEscaped(releaseB.dataFolder) + "</h2>\n<table id=\"compare-modes\">\n";
  std::vector<std::string> headings{"Mode",         "Spells",           "Spells changed",
                                    "Episodes",     "Episodes changed", "Newly ungroupable",
                                    "Newly grouped"};
  if (priced) {
    for (const char* heading : {"Value under A", "Value under B", "Value moved"}) {
      headings.push_back(heading);
    }
  }
  out += Row(headings, 1, "");
  for (const auto& [mode, counts] : comparison.byMode()) {
    out += Row(CountCells(mode, counts, priced), 1, mode);
  }
  out += Row(CountCells("Total", comparison.total(), priced), 1, "Total") + "</table>\n";
  auto transitions = comparison.Transitions();
  if (transitions.size() > kReportedTransitions) transitions.resize(kReportedTransitions);
  std::vector<std::string> columns{"TKB under A", "TKB under B", "Spells"};
  if (priced) columns.insert(columns.end(), {"Value under A", "Value under B"});
  out += "<h3>Most frequent transitions</h3>\n";
  if (transitions.empty()) out += "<p id=\"compare-transitions\">No spell changes its TKB.</p>\n";
  if (!transitions.empty()) out += "<table id=\"compare-transitions\">\n" + Row(columns, 0, "");
  for (const auto& [pair, transition] : transitions) {
    std::vector<std::string> cells{Described(pair.first, descriptionsA),
                                   Described(pair.second, descriptionsB),
                                   WithThousands(transition.spells)};
    if (priced) {
      cells.push_back(MoneyWithThousands(transition.value.valueA));
      cells.push_back(MoneyWithThousands(transition.value.valueB));
    }
    out += Row(cells, 2, pair.first + " -> " + pair.second);
  }
  if (!transitions.empty()) out += "</table>\n";
  out += "</section>\n";
  size_t at = html.find("<section id=\"provenance\">");
  if (at == std::string::npos) at = html.rfind("</body>");
  if (at == std::string::npos) return html + out;
  return html.substr(0, at) + out + html.substr(at);
}

}  // namespace tkbtool
