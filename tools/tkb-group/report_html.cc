#include "report_html.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "price_report.h"

namespace tkbtool {
namespace {

const char kStyle[] =
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;color:#1d2733;"
    "margin:0 auto;padding:1rem 1.5rem 3rem;max-width:70rem}"
    "h1{font-size:1.5rem}h2{font-size:1.2rem;border-bottom:1px solid #cfd6de;margin-top:2rem}"
    "h3{font-size:1rem}.lead{color:#5b6775}"
    ".warning{border:1px solid #d08400;background:#fff8e6;padding:.5rem .75rem;border-radius:4px}"
    ".sum{font-size:1.05rem;font-variant-numeric:tabular-nums}"
    "table{border-collapse:collapse;margin:.5rem 0 1rem}"
    "th,td{text-align:left;padding:.15rem .75rem .15rem 0;vertical-align:top}"
    "th{color:#5b6775;font-weight:500}"
    "td.count,td.share{text-align:right;font-variant-numeric:tabular-nums}"
    ".code,.digest{font-family:ui-monospace,monospace}.digest{font-size:.8rem;word-break:break-all}"
    "td.bar{width:16rem}td.bar span{display:block;height:.8rem;background:#1f5fa8;"
    "min-width:1px}"
    "@media print{td.bar span{print-color-adjust:exact;-webkit-print-color-adjust:exact}}";

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string Cell(const std::string& text, const char* className = nullptr) {
  std::string open =
      className == nullptr ? "<td>" : std::string("<td class=\"") + className + "\">";
  return open + Escaped(text) + "</td>";
}

std::string Percent(uint64_t part, uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", whole > 0 ? 100.0 * part / whole : 0.0);
  return text;
}

// The bar of `count` in a chart whose longest bar is `largest`.
std::string BarCell(uint64_t count, uint64_t largest) {
  char width[32];
  std::snprintf(width, sizeof width, "%.1f%%", largest > 0 ? 100.0 * count / largest : 0.0);
  return std::string("<td class=\"bar\"><span style=\"width:") + width + "\"></span></td>";
}

// A chart row: its label cells, then the count, its share of `total` and its bar.
struct ChartRow {
  std::vector<std::string> labels;  // already HTML
  uint64_t count;
  std::string key;  // data-key of the row, for readers of the page's figures
};

void AppendChart(const std::string& id, const std::vector<std::string>& headings,
                 const std::vector<ChartRow>& rows, uint64_t total, std::string* out) {
  if (rows.empty()) {
    *out += "<p id=\"" + id + "\">None.</p>\n";
    return;
  }
  uint64_t largest = 0;
  for (const ChartRow& row : rows) largest = std::max(largest, row.count);
  *out += "<table class=\"chart\" id=\"" + id + "\">\n<tr>";
  for (const std::string& heading : headings) *out += "<th>" + Escaped(heading) + "</th>";
  *out += "<th>Count</th><th>Share</th><th></th></tr>\n";
  for (const ChartRow& row : rows) {
    *out += "<tr data-key=\"" + Escaped(row.key) + "\">";
    for (const std::string& label : row.labels) *out += label;
    *out += Cell(WithThousands(row.count), "count") + Cell(Percent(row.count, total), "share") +
            BarCell(row.count, largest) + "</tr>\n";
  }
  *out += "</table>\n";
}

void AppendOutcomes(const std::string& id, const uint64_t (&by)[kOutcomeCount], int outcomes,
                    uint64_t total, std::string* out) {
  std::vector<ChartRow> rows;
  for (int outcome = 0; outcome < outcomes; ++outcome) {
    rows.push_back({{Cell(NameOf(outcome).label)}, by[outcome], NameOf(outcome).key});
  }
  AppendChart(id, {"Outcome"}, rows, total, out);
}

void AppendTkbs(const std::string& id, const Counts& tkbs, const TkbDescriptions& descriptions,
                std::string* out) {
  std::vector<ChartRow> rows;
  uint64_t total = 0;
  for (const auto& [tkb, count] : ByCount(tkbs)) {
    rows.push_back({{Cell(tkb, "code"), Cell(DescriptionOf(descriptions, tkb))}, count, tkb});
    total += count;
  }
  AppendChart(id, {"TKB", "Description"}, rows, total, out);
}

void AppendErrors(const ErrorCounts& errors, std::string* out) {
  uint64_t total = 0;
  std::vector<ChartRow> byField;
  for (const auto& [field, count] : ByCount(ErrorsByField(errors))) {
    byField.push_back({{Cell(field.empty() ? "(none)" : field, "code")}, count, field});
    total += count;
  }
  *out += "<h3>By field</h3>\n";
  AppendChart("errors-by-field", {"Field"}, byField, total, out);
  std::vector<ChartRow> byMessage;
  for (const auto& [key, count] : ByCount(errors)) {
    byMessage.push_back(
        {{Cell(key.first, "code"), Cell(key.second)}, count, ErrorText(key.first, key.second)});
  }
  *out += "<h3>By field and message</h3>\n";
  AppendChart("errors-by-message", {"Field", "Message"}, byMessage, total, out);
}

void AppendFact(const std::string& label, const std::string& text, std::string* out) {
  *out += "<tr><th>" + Escaped(label) + "</th>" + Cell(text) + "</tr>\n";
}

void AppendFiles(const std::string& id, const char* heading, const std::vector<FileRecord>& files,
                 std::string* out) {
  *out += "<table id=\"" + id + "\">\n<tr><th>" + heading +
          "</th><th>Bytes</th><th>SHA-256</th></tr>\n";
  for (const FileRecord& file : files) {
    std::string name = file.whole ? file.name : file.name + " (read in part)";
    *out += "<tr>" + Cell(name, "code") + Cell(WithThousands(file.bytes), "count") +
            Cell(file.sha256, "digest") + "</tr>\n";
  }
  *out += "</table>\n";
}

void AppendProvenance(const Provenance& provenance, std::string* out) {
  *out += "<section id=\"provenance\">\n<h2>Provenance</h2>\n<table id=\"facts\">\n";
  AppendFact("Tool", provenance.tool, out);
  AppendFact("Plug-in", provenance.libraryName + " " + provenance.libraryVersion, out);
  AppendFact("Plug-in file", provenance.plugin, out);
  AppendFact("Reference data", provenance.dataFolder, out);
  AppendFact("Sample data", provenance.sampleData ? "yes: the build's sample data" : "no", out);
  AppendFact("Data key", provenance.KeyText(), out);
  AppendFact("Options", provenance.OptionsText(), out);
  AppendFact("Started", provenance.started, out);
  AppendFact("Ended", provenance.ended, out);
  *out += "</table>\n";
  AppendFiles("data-files", "Reference data file", provenance.dataFiles, out);
  AppendFiles("inputs", "Input", provenance.inputs, out);
  if (!provenance.tariffs.empty()) AppendFiles("tariffs", "Tariff", provenance.tariffs, out);
  *out += "</section>\n";
}

}  // namespace

std::string HtmlEscaped(const std::string& text) { return Escaped(text); }

std::string ReportHtml(const RunReport& report) {
  const Summary& summary = report.summary;
  const Provenance& provenance = report.provenance;
  std::string out =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>TKB grouping report</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>TKB grouping report</h1>\n";
  std::string inputs;
  for (const FileRecord& input : provenance.inputs) {
    inputs += (inputs.empty() ? "" : ", ") + input.name;
  }
  out += "<p class=\"lead\">" + Escaped(provenance.tool) + ", " + Escaped(provenance.started) +
         " to " + Escaped(provenance.ended) + "; " + Escaped(inputs) + "</p>\n";
  const std::string caution = provenance.Caution();
  if (!caution.empty()) {
    out += "<p class=\"warning\" id=\"warning\">Warning: " + Escaped(caution) + "</p>\n";
  }

  if (summary.trialOf != 0) {
    out += "<p class=\"warning\" id=\"trial\">A trial run of " + WithThousands(summary.trialOf) +
           " spells (--limit): the input holds more, which were not grouped.</p>\n";
  }
  out += "<section id=\"counts\">\n<h2>Counts</h2>\n";
  out += "<p class=\"sum\" id=\"spell-sum\">" + Escaped(summary.SpellSum()) + "</p>\n";
  out += "<p class=\"sum\" id=\"episode-sum\">" + Escaped(summary.EpisodeSum()) + "</p>\n";
  out += "<h3>Spells by outcome</h3>\n";
  AppendOutcomes("spells-by-outcome", summary.spellsBy, kOutcomeCount, summary.spells(), &out);
  out += "<h3>Episodes by outcome</h3>\n";
  AppendOutcomes("episodes-by-outcome", summary.episodesBy, kRejected, summary.episodes(), &out);
  out += "</section>\n";

  out += "<section id=\"tkbs\">\n<h2>TKB frequency</h2>\n";
  if (!summary.spellTkbs.empty()) {
    out += "<h3>Spells</h3>\n";
    AppendTkbs("spell-tkbs", summary.spellTkbs, report.descriptions, &out);
  }
  out += "<h3>Episodes</h3>\n";
  AppendTkbs("episode-tkbs", summary.episodeTkbs, report.descriptions, &out);
  out += "</section>\n";

  out += "<section id=\"errors\">\n<h2>Errors</h2>\n";
  AppendErrors(summary.errors, &out);
  out += "</section>\n";

  if (summary.priced) AppendPriceHtml(summary.prices, &out);

  AppendProvenance(provenance, &out);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tkbtool
