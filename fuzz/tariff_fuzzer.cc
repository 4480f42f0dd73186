// Fuzz target: any bytes as a tariff file, read by the hosts' tariff reader as tkb-group
// --tariff reads it. A tariff refused must leave nothing behind and say why; one accepted prices
// a fixed set of responses of every route and of the other modes, and each price must be the
// sum of its parts, never negative, with the cells of a unit not priced blank but for the note,
// and every amount written of a size a tariff could hold must read back as itself.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pricing.h"
#include "tariff.h"

namespace {

using tkbtool::Money;
using tkbtool::UnitPrice;

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "tariff fault: %s\n", what.c_str());
  std::abort();
}

const char* const kResponses[][2] = {
    {"APC", R"({"TKB":"DZ11A","AdmiType":"ELE","SpellReportingEpiDur":"40",)"
            R"("UnbundledTKB":["SD01A*5","SB01Z","UZ01Z","XX*"],"Episodes":[{"TKB":"DZ11A"}]})"},
    {"APC", R"({"TKB":"DZ11A","AdmiType":"NON","SpellReportingEpiDur":"99999999"})"},
    {"APC", R"({"TKB":"DZ11A","AdmiType":"DAY","SpellReportingEpiDur":"0"})"},
    {"APC", R"({"TKB":"AA01A","AdmiType":"REG"})"},
    {"NAC", R"({"Episodes":[{"TKB":"WF01A","UnbundledTKB":["SD01A*999999999"]},{"TKB":""}]})"},
    {"EM", R"({"Episodes":[{"TKB":"VB09Z"},{"TKB":"DZ11A"}]})"},
};

// Amounts of a tariff have at most twelve whole digits; sums may have more, and are only written.
constexpr Money kLargestPrice = 100000000000000 - 1;

void CheckAmount(Money amount, const char* what) {
  if (amount < 0) Fault(std::string(what) + " is negative");
  if (amount > kLargestPrice) return;
  Money back = -1;
  std::string problem;
  if (!tkbtool::ParseMoney(tkbtool::MoneyText(amount), &back, &problem) || back != amount) {
    Fault(std::string(what) + " " + tkbtool::MoneyText(amount) + " does not read back");
  }
}

void CheckUnit(const UnitPrice& unit) {
  std::vector<std::string> cells = tkbtool::PriceCells(unit);
  if (cells.size() != tkbtool::PriceColumns().size()) Fault("cells of another width");
  if (!unit.priced() || unit.pricedWithSpell) {
    for (size_t i = 0; i + 1 < cells.size(); ++i) {
      if (!cells[i].empty()) Fault("a unit not priced has a figure: " + cells[i]);
    }
    if (cells.back().empty()) Fault("a unit not priced says nothing of why");
    return;
  }
  CheckAmount(unit.basePrice, "the base price");
  CheckAmount(unit.excessPrice, "the excess price");
  CheckAmount(unit.unbundledPrice, "the unbundled price");
  if (unit.price() != unit.basePrice + unit.excessPrice + unit.unbundledPrice) {
    Fault("the price is not the sum of its parts");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  FILE* file = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "rb");
  if (file == nullptr) return 0;
  tkbtool::Tariff tariff;
  std::string error;
  const bool read = tariff.Read(file, "fuzz.csv", &error);
  std::fclose(file);
  if (!read) {
    if (tariff.rows() != 0) Fault("a refused tariff keeps rows");
    if (error.rfind("fuzz.csv", 0) != 0) Fault("a refusal that names no file: " + error);
    return 0;
  }
  tkbtool::PriceTotals totals;
  for (const auto& [mode, response] : kResponses) {
    rapidjson::Document root;
    root.Parse(response);
    if (root.HasParseError()) Fault("a fixed response does not parse");
    tkbtool::ResponsePrices prices;
    tkbtool::PriceResponse(tariff, mode, root, &prices);
    CheckUnit(prices.spell);
    for (const UnitPrice& episode : prices.episodes) CheckUnit(episode);
    totals.Add(mode, prices);
  }
  CheckAmount(totals.Total().value, "the total");
  return 0;
}
