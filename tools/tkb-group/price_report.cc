#include "price_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "csv.h"
#include "report_html.h"
#include "summary.h"

namespace tkbtool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(JsonWriter* writer, const std::string& text) {
  writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void WriteBucket(JsonWriter* writer, const PriceBucket& bucket) {
  writer->Key("Units");
  writer->Uint64(bucket.units);
  writer->Key("Value");
  WriteText(writer, MoneyText(bucket.value));
}

void WriteBuckets(JsonWriter* writer, const char* name,
                  const std::map<std::string, PriceBucket>& buckets) {
  writer->Key(name);
  writer->StartArray();
  for (const auto& [key, bucket] : buckets) {
    writer->StartObject();
    writer->Key("Key");
    WriteText(writer, key);
    WriteBucket(writer, bucket);
    writer->EndObject();
  }
  writer->EndArray();
}

uint64_t CountOf(const std::map<std::string, uint64_t>& counts, Unpriced reason) {
  auto it = counts.find(UnpricedKey(reason));
  return it == counts.end() ? 0 : it->second;
}

// Every reason, so that a reader finds each key whether it occurred or not.
void WriteReasons(JsonWriter* writer, const char* name,
                  const std::map<std::string, uint64_t>& counts) {
  writer->Key(name);
  writer->StartObject();
  uint64_t total = 0;
  for (const auto& [key, count] : counts) total += count;
  writer->Key("Total");
  writer->Uint64(total);
  for (int reason = 1; reason < static_cast<int>(Unpriced::kCount); ++reason) {
    writer->Key(UnpricedKey(static_cast<Unpriced>(reason)));
    writer->Uint64(CountOf(counts, static_cast<Unpriced>(reason)));
  }
  writer->EndObject();
}

void AppendBucketRows(const char* section, const std::map<std::string, PriceBucket>& buckets,
                      std::string* out) {
  for (const auto& [key, bucket] : buckets) {
    AppendCsvRow({section, key, MoneyText(bucket.value), std::to_string(bucket.units), ""}, out);
  }
}

void AppendReasonRows(const char* section, const std::map<std::string, uint64_t>& counts,
                      std::string* out) {
  for (int reason = 1; reason < static_cast<int>(Unpriced::kCount); ++reason) {
    uint64_t count = CountOf(counts, static_cast<Unpriced>(reason));
    if (count == 0) continue;
    AppendCsvRow({section, UnpricedKey(static_cast<Unpriced>(reason)), "", std::to_string(count),
                  UnpricedLabel(static_cast<Unpriced>(reason))},
                 out);
  }
}

std::string Td(const std::string& text, const char* className = nullptr) {
  std::string open =
      className == nullptr ? "<td>" : std::string("<td class=\"") + className + "\">";
  return open + HtmlEscaped(text) + "</td>";
}

// A table of value by `heading`, each row with its units, value, share of the value and bar.
void AppendValueChart(const std::string& id, const char* heading,
                      const std::map<std::string, PriceBucket>& buckets, std::string* out) {
  Money largest = 0, total = 0;
  for (const auto& [key, bucket] : buckets) {
    largest = std::max(largest, bucket.value);
    total += bucket.value;
  }
  *out += "<table class=\"chart\" id=\"" + id + "\">\n<tr><th>" + heading +
          "</th><th>Units</th><th>Value</th><th>Share</th><th></th></tr>\n";
  for (const auto& [key, bucket] : buckets) {
    char share[32], width[32];
    std::snprintf(share, sizeof share, "%.1f %%",
                  total > 0 ? 100.0 * static_cast<double>(bucket.value) / total : 0.0);
    std::snprintf(width, sizeof width, "%.1f%%",
                  largest > 0 ? 100.0 * static_cast<double>(bucket.value) / largest : 0.0);
    *out += "<tr data-key=\"" + HtmlEscaped(key) + "\">" + Td(key, "code") +
            Td(WithThousands(bucket.units), "count") +
            Td(MoneyWithThousands(bucket.value), "count") + Td(share, "share") +
            "<td class=\"bar\"><span style=\"width:" + width + "\"></span></td></tr>\n";
  }
  *out += "</table>\n";
}

void AppendReasonTable(const std::string& id, const std::map<std::string, uint64_t>& counts,
                       std::string* out) {
  *out += "<table id=\"" + id + "\">\n<tr><th>Reason</th><th>Count</th></tr>\n";
  for (int reason = 1; reason < static_cast<int>(Unpriced::kCount); ++reason) {
    uint64_t count = CountOf(counts, static_cast<Unpriced>(reason));
    if (count == 0) continue;
    *out += "<tr data-key=\"" + std::string(UnpricedKey(static_cast<Unpriced>(reason))) + "\">" +
            Td(UnpricedLabel(static_cast<Unpriced>(reason))) + Td(WithThousands(count), "count") +
            "</tr>\n";
  }
  *out += "</table>\n";
}

}  // namespace

void WritePricesJson(const PriceTotals& prices, JsonWriter* writer) {
  writer->Key("Prices");
  writer->StartObject();
  writer->Key("Priced");
  writer->StartObject();
  WriteBucket(writer, prices.Total());
  writer->EndObject();
  WriteBuckets(writer, "ByMode", prices.byMode);
  WriteBuckets(writer, "ByRoute", prices.byRoute);
  WriteBuckets(writer, "ByChapter", prices.byChapter);
  WriteReasons(writer, "NotPriced", prices.unpricedByReason);
  WriteReasons(writer, "UnbundledNotPriced", prices.unbundledUnpricedByReason);
  writer->Key("Reasons");
  writer->StartArray();
  for (int reason = 1; reason < static_cast<int>(Unpriced::kCount); ++reason) {
    writer->StartObject();
    writer->Key("Key");
    writer->String(UnpricedKey(static_cast<Unpriced>(reason)));
    writer->Key("Label");
    writer->String(UnpricedLabel(static_cast<Unpriced>(reason)));
    writer->EndObject();
  }
  writer->EndArray();
  writer->EndObject();
}

void AppendPriceCsvRows(const PriceTotals& prices, std::string* out) {
  PriceBucket total = prices.Total();
  AppendCsvRow({"priced", "Total", MoneyText(total.value), std::to_string(total.units),
                "the units priced and their value"},
               out);
  AppendBucketRows("price by mode", prices.byMode, out);
  AppendBucketRows("price by route", prices.byRoute, out);
  AppendBucketRows("price by chapter", prices.byChapter, out);
  AppendCsvRow({"not priced", "Total", "", std::to_string(prices.UnpricedUnits()),
                "the units not priced, by reason below"},
               out);
  AppendReasonRows("not priced", prices.unpricedByReason, out);
  AppendReasonRows("unbundled not priced", prices.unbundledUnpricedByReason, out);
}

void AppendPriceHtml(const PriceTotals& prices, std::string* out) {
  PriceBucket total = prices.Total();
  *out += "<section id=\"prices\">\n<h2>Prices</h2>\n";
  *out += "<p class=\"sum\" id=\"price-sum\">" + WithThousands(total.units) +
          " units priced, value " + MoneyWithThousands(total.value) + "; " +
          WithThousands(prices.UnpricedUnits()) + " not priced</p>\n";
  *out += "<h3>Value by chapter</h3>\n";
  AppendValueChart("value-by-chapter", "Chapter", prices.byChapter, out);
  *out += "<h3>Value by mode</h3>\n";
  AppendValueChart("value-by-mode", "Mode", prices.byMode, out);
  if (!prices.byRoute.empty()) {
    *out += "<h3>Value by route (admitted care)</h3>\n";
    AppendValueChart("value-by-route", "Route", prices.byRoute, out);
  }
  *out += "<h3>Not priced</h3>\n";
  AppendReasonTable("not-priced", prices.unpricedByReason, out);
  if (!prices.unbundledUnpricedByReason.empty()) {
    *out += "<h3>Unbundled TKBs not priced</h3>\n";
    AppendReasonTable("unbundled-not-priced", prices.unbundledUnpricedByReason, out);
  }
  *out += "</section>\n";
}

}  // namespace tkbtool
