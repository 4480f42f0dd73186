// Pricing of grouped activity with a tariff (tariff.h): the price of one response of the plug-in,
// and the totals of a run. The library computes no price; the hosts do it here, one way for all
// of them (tkb-group, tkb-serve and libtkbhost.so for Python).
//
// An admitted care spell (mode APC) is priced from its own TKB and route, the spell's "AdmiType":
// "DAY" at the day case price (the elective price where the tariff gives none), "ELE" and "REG" at
// the elective price, "NON" at the non-elective price. The route's trimpoint ("DAY" takes the
// elective one) bounds the stay: every day of "SpellReportingEpiDur" beyond it is an excess bed day
// at the excess bed day price. Each unbundled TKB of the spell ("SD01A*5": five of SD01A) adds its
// unit price times its count. The plug-in answers "AdmiType" and "SpellReportingEpiDur" only when
// the request asks for them: AskForPricingItems adds them to a request. Every episode of the
// other modes is priced at its TKB's unit price, with its own unbundled TKBs; the spell of such a
// mode carries the sum of its episodes.
//
// A unit is never priced at 0 for want of a price: "UZ01Z", a unit without a TKB, a TKB the tariff
// lacks, a route or an excess bed day without a price and an admitted spell without a route are
// not priced, and are counted by reason. An unbundled TKB that cannot be priced leaves the rest of
// its unit priced, and is named in the note and counted.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_PRICING_H_
#define TKBGROUP_TOOLS_TKB_GROUP_PRICING_H_

#include <rapidjson/fwd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tariff.h"

namespace tkbtool {

using JsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

// Why a unit has no price.
enum class Unpriced : int {
  kNone = 0,
  kUngroupable,          // "UZ01Z"
  kNoTkb,                // the response gives the unit no TKB
  kTkbNotInTariff,       // the tariff has no row for the TKB in the mode
  kNoRoutePrice,         // the row has no price for the route (or no unit price)
  kNoRoute,              // an admitted spell without its "AdmiType"
  kNoExcessBedDayPrice,  // days beyond the trimpoint, and no price for them
  kNoLengthOfStay,       // a trimpoint to apply, and no "SpellReportingEpiDur" that is a number
  kOutOfRange,           // an amount beyond what can be held
  kRejected,             // the record got no answer
  kCount
};

// The key of a reason in the JSON and CSV summaries ("TKBNotInTariff") and its words for a
// reader ("TKB not in the tariff").
const char* UnpricedKey(Unpriced reason);
const char* UnpricedLabel(Unpriced reason);

// The price of one unit: an admitted spell, an episode of another mode, or (the sum of its
// episodes) the spell of another mode.
struct UnitPrice {
  Unpriced reason = Unpriced::kNone;
  std::string tkb;
  std::string route;  // "DAY", "ELE", "REG", "NON"; "" outside admitted care
  std::optional<int64_t> trimpoint;
  int64_t excessBeddays = 0;
  Money basePrice = 0;
  Money excessPrice = 0;
  Money unbundledPrice = 0;
  // The unbundled TKBs left out of unbundledPrice, by reason, with their counts.
  std::map<Unpriced, uint64_t> unbundledUnpriced;
  std::string note;  // why the unit is not priced, or what its price leaves out; "" when whole
  bool pricedWithSpell = false;  // an episode of admitted care, which is priced as its spell

  bool priced() const { return reason == Unpriced::kNone; }
  Money price() const { return basePrice + excessPrice + unbundledPrice; }
};

// The price columns of the spell and episode files, and their cells for a unit (blank where a
// figure does not apply, all blank but the note for a unit not priced).
const std::vector<std::string>& PriceColumns();
std::vector<std::string> PriceCells(const UnitPrice& unit);

// The prices of one response: its spell and each of its episodes, in the order of "Episodes".
struct ResponsePrices {
  UnitPrice spell;
  std::vector<UnitPrice> episodes;
};

// Prices `response`, a parsed grouping response of mode `mode` (a JSON object).
void PriceResponse(const Tariff& tariff, const std::string& mode, const rapidjson::Value& response,
                   ResponsePrices* prices);

// Adds to the request text the spell items that admitted care is priced from, unless it asks
// for them already; a request of another mode, or no request, is left as it is. The names it
// added go to *added, so that an answer can leave them out again where nobody asked for them.
// The request as parsed goes to *parsed when given, for a caller that reads it too.
void AskForPricingItems(std::string* request, std::vector<std::string>* added,
                        rapidjson::Document* parsed = nullptr);

// Adds the price members (PriceColumns, as texts) to the response object and to each of its
// episodes, and removes the spell items named in `added`. `allocator` is the document's.
void AddPriceMembers(const ResponsePrices& prices, const std::vector<std::string>& added,
                     rapidjson::Value* response, JsonAllocator* allocator);

// The answer `response` of the plug-in to `request` (as AskForPricingItems asked it, adding
// `added`) with the price members of AddPriceMembers, priced in the mode the request names; left
// as it is when it is no grouping response.
void AddPriceMembersToText(const Tariff& tariff, const std::string& request,
                           const std::vector<std::string>& added, std::string* response);

// The priced units and their value, under one heading of the totals.
struct PriceBucket {
  uint64_t units = 0;
  Money value = 0;
};

// The totals of a run: the value of the priced units by mode, by route (admitted spells) and by
// the chapter of their TKB (its first letter), and the units not priced, by reason (a rejected
// record counts under kRejected). Each worker adds its own; the parent merges them.
struct PriceTotals {
  std::map<std::string, PriceBucket> byMode;
  std::map<std::string, PriceBucket> byRoute;
  std::map<std::string, PriceBucket> byChapter;
  std::map<std::string, uint64_t> unpricedByReason;           // by UnpricedKey
  std::map<std::string, uint64_t> unbundledUnpricedByReason;  // unbundled TKBs, with counts

  // The units of one response of `mode`: its spell in admitted care, else its episodes.
  void Add(const std::string& mode, const ResponsePrices& prices);
  void AddRejected() { ++unpricedByReason[UnpricedKey(Unpriced::kRejected)]; }
  void Merge(const PriceTotals& other);

  // The lines of the readable summary: the value priced by mode, route and chapter, and the
  // units not priced, by reason.
  std::string Text() const;

  PriceBucket Total() const;       // every priced unit
  uint64_t UnpricedUnits() const;  // every unit not priced
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PRICING_H_
