// The totals of a priced run (PriceTotals, pricing.h) in each report of a run: the member
// "Prices" of the summary JSON, the price rows of the summary CSV, and the section of the HTML
// report with its bar charts of value by mode, route and chapter. Amounts are written as exact
// decimal texts ("1234.50"), never as binary numbers.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_PRICE_REPORT_H_
#define TKBGROUP_TOOLS_TKB_GROUP_PRICE_REPORT_H_

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "pricing.h"

namespace tkbtool {

// Writes "Prices": {...} into the object the writer is in.
void WritePricesJson(const PriceTotals& prices, rapidjson::Writer<rapidjson::StringBuffer>* writer);

// Rows of the summary CSV (Section, Name, Value, Count, Description).
void AppendPriceCsvRows(const PriceTotals& prices, std::string* out);

// The section "prices" of the HTML report.
void AppendPriceHtml(const PriceTotals& prices, std::string* out);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PRICE_REPORT_H_
