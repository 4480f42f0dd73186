#include "pricing.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "json_members.h"
#include "summary.h"

namespace tkbtool {
namespace {

using rapidjson::Value;

constexpr char kAdmittedMode[] = "APC";
constexpr char kUngroupableTkb[] = "UZ01Z";
// The spell items admitted care is priced from, which a response holds only when asked for.
const char* const kPricingItems[] = {"AdmiType", "SpellReportingEpiDur"};

struct ReasonName {
  const char* key;
  const char* label;
};

const ReasonName kReasons[static_cast<int>(Unpriced::kCount)] = {
    {"Priced", "priced"},
    {"UZ01Z", "ungroupable (UZ01Z)"},
    {"NoTKB", "no TKB"},
    {"TKBNotInTariff", "TKB not in the tariff"},
    {"NoRoutePrice", "no price for the route"},
    {"NoRoute", "no admission type (AdmiType)"},
    {"NoExcessBedDayPrice", "excess bed days without a price"},
    {"NoLengthOfStay", "no length of stay (SpellReportingEpiDur)"},
    {"OutOfRange", "amount out of range"},
    {"Rejected", "rejected input records (no answer)"},
};

bool ParseCount(const std::string& text, int64_t* count) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *count = std::stoll(text);
  return true;
}

UnitPrice NotPriced(UnitPrice unit, Unpriced reason, const std::string& why) {
  unit.reason = reason;
  unit.note = "not priced: " + why;
  unit.trimpoint.reset();
  unit.excessBeddays = 0;
  unit.basePrice = unit.excessPrice = unit.unbundledPrice = 0;
  unit.unbundledUnpriced.clear();
  return unit;
}

// The tariff row of the unit's TKB, or null with the unit marked not priced.
const TariffRow* RowOf(const Tariff& tariff, const std::string& mode, UnitPrice* unit) {
  if (unit->tkb.empty()) {
    *unit = NotPriced(*unit, Unpriced::kNoTkb, "no TKB");
  } else if (unit->tkb == kUngroupableTkb) {
    *unit = NotPriced(*unit, Unpriced::kUngroupable, "UZ01Z is ungroupable");
  } else if (const TariffRow* row = tariff.Find(mode, unit->tkb)) {
    return row;
  } else {
    *unit = NotPriced(*unit, Unpriced::kTkbNotInTariff, unit->tkb + " is not in the tariff");
  }
  return nullptr;
}

// Each element of "UnbundledTKB" ("SD01A*5", or "SB01Z" for one) at its unit price times its
// count; those that cannot be priced are named in the note and counted.
void AddUnbundled(const Tariff& tariff, const std::string& mode, const Value& object,
                  UnitPrice* unit) {
  const Value* unbundled = ArrayMember(object, "UnbundledTKB");
  if (unbundled == nullptr) return;
  std::string left;
  for (const Value& element : unbundled->GetArray()) {
    if (!element.IsString()) continue;
    std::string text(element.GetString(), element.GetStringLength());
    if (text.empty()) continue;
    size_t star = text.rfind('*');
    std::string tkb = text.substr(0, star);
    int64_t count = 1;
    Unpriced reason = Unpriced::kNone;
    const TariffRow* row = nullptr;
    Money amount = 0;
    if (star != std::string::npos && !ParseCount(text.substr(star + 1), &count)) {
      reason = Unpriced::kOutOfRange;
    } else if (tkb == kUngroupableTkb) {
      reason = Unpriced::kUngroupable;
    } else if ((row = tariff.Find(mode, tkb)) == nullptr) {
      reason = Unpriced::kTkbNotInTariff;
    } else if (!row->unitPrice) {
      reason = Unpriced::kNoRoutePrice;
    } else if (__builtin_mul_overflow(*row->unitPrice, count, &amount) ||
               __builtin_add_overflow(unit->unbundledPrice, amount, &unit->unbundledPrice)) {
      reason = Unpriced::kOutOfRange;
    }
    if (reason == Unpriced::kNone) continue;
    unit->unbundledUnpriced[reason] += static_cast<uint64_t>(count);
    left +=
        (left.empty() ? "" : ", ") + text + " (" + kReasons[static_cast<int>(reason)].label + ")";
  }
  if (!left.empty()) unit->note = "unbundled not priced: " + left;
}

// An admitted spell: the price of its route, the excess bed days beyond the route's trimpoint,
// and its unbundled TKBs.
UnitPrice PriceAdmittedSpell(const Tariff& tariff, const Value& spell) {
  UnitPrice unit;
  unit.tkb = StringMember(spell, "TKB");
  unit.route = StringMember(spell, "AdmiType");
  const TariffRow* row = RowOf(tariff, kAdmittedMode, &unit);
  if (row == nullptr) return unit;
  std::optional<Money> price;
  const char* column;
  if (unit.route == "DAY") {
    price = row->dayCasePrice ? row->dayCasePrice : row->electivePrice;
    column = "DayCasePrice or ElectivePrice";
    unit.trimpoint = row->electiveTrimpoint;
  } else if (unit.route == "ELE" || unit.route == "REG") {
    price = row->electivePrice;
    column = "ElectivePrice";
    unit.trimpoint = row->electiveTrimpoint;
  } else if (unit.route == "NON") {
    price = row->nonElectivePrice;
    column = "NonElectivePrice";
    unit.trimpoint = row->nonElectiveTrimpoint;
  } else {
    return NotPriced(unit, Unpriced::kNoRoute,
                     unit.route.empty() ? "the spell has no AdmiType"
                                        : "AdmiType " + unit.route + " is no route of the tariff");
  }
  if (!price) {
    return NotPriced(unit, Unpriced::kNoRoutePrice,
                     unit.tkb + " has no " + column + " for route " + unit.route);
  }
  unit.basePrice = *price;
  if (unit.trimpoint) {
    int64_t stay;
    if (!ParseCount(StringMember(spell, "SpellReportingEpiDur"), &stay)) {
      return NotPriced(unit, Unpriced::kNoLengthOfStay,
                       "no SpellReportingEpiDur to hold against the trimpoint");
    }
    unit.excessBeddays = std::max<int64_t>(0, stay - *unit.trimpoint);
    if (unit.excessBeddays > 0 && !row->excessBedDayPrice) {
      return NotPriced(unit, Unpriced::kNoExcessBedDayPrice,
                       std::to_string(unit.excessBeddays) + " excess bed days and no " +
                           "ExcessBedDayPrice for " + unit.tkb);
    }
    if (unit.excessBeddays > 0 &&
        __builtin_mul_overflow(*row->excessBedDayPrice, unit.excessBeddays, &unit.excessPrice)) {
      return NotPriced(unit, Unpriced::kOutOfRange, "the excess bed days are beyond range");
    }
  }
  AddUnbundled(tariff, kAdmittedMode, spell, &unit);
  return unit;
}

// An episode of a mode priced per attendance, day or session.
UnitPrice PriceEpisode(const Tariff& tariff, const std::string& mode, const Value& episode) {
  UnitPrice unit;
  unit.tkb = StringMember(episode, "TKB");
  const TariffRow* row = RowOf(tariff, mode, &unit);
  if (row == nullptr) return unit;
  if (!row->unitPrice) {
    return NotPriced(unit, Unpriced::kNoRoutePrice, unit.tkb + " has no UnitPrice");
  }
  unit.basePrice = *row->unitPrice;
  AddUnbundled(tariff, mode, episode, &unit);
  return unit;
}

// The spell of such a mode carries the sum of the episodes that are priced.
UnitPrice SumOfEpisodes(const std::vector<UnitPrice>& episodes) {
  UnitPrice spell;
  size_t priced = 0;
  for (const UnitPrice& episode : episodes) {
    if (!episode.priced()) continue;
    ++priced;
    if (__builtin_add_overflow(spell.basePrice, episode.basePrice, &spell.basePrice) ||
        __builtin_add_overflow(spell.unbundledPrice, episode.unbundledPrice,
                               &spell.unbundledPrice)) {
      return NotPriced(spell, Unpriced::kOutOfRange, "the sum of its episodes is beyond range");
    }
  }
  if (priced == 0) {
    return NotPriced(spell, episodes.empty() ? Unpriced::kNoTkb : episodes[0].reason,
                     episodes.empty() ? "no episodes" : "no episode is priced");
  }
  if (priced < episodes.size()) {
    spell.note = std::to_string(episodes.size() - priced) + " of " +
                 std::to_string(episodes.size()) + " episodes not priced";
  }
  return spell;
}

void AddTo(PriceBucket* bucket, Money value) {
  ++bucket->units;
  bucket->value += value;
}

void MergeBuckets(const std::map<std::string, PriceBucket>& from,
                  std::map<std::string, PriceBucket>* into) {
  for (const auto& [key, bucket] : from) {
    (*into)[key].units += bucket.units;
    (*into)[key].value += bucket.value;
  }
}

void MergeCounts(const std::map<std::string, uint64_t>& from,
                 std::map<std::string, uint64_t>* into) {
  for (const auto& [key, count] : from) (*into)[key] += count;
}

void AddTextMember(const char* name, const std::string& text, Value* object,
                   JsonAllocator* allocator) {
  Value key(name, *allocator);
  Value value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), *allocator);
  object->AddMember(key, value, *allocator);
}

void AddCells(const UnitPrice& unit, Value* object, JsonAllocator* allocator) {
  std::vector<std::string> cells = PriceCells(unit);
  const std::vector<std::string>& names = PriceColumns();
  for (size_t i = 0; i < names.size(); ++i) {
    AddTextMember(names[i].c_str(), cells[i], object, allocator);
  }
}

}  // namespace

const char* UnpricedKey(Unpriced reason) { return kReasons[static_cast<int>(reason)].key; }
const char* UnpricedLabel(Unpriced reason) { return kReasons[static_cast<int>(reason)].label; }

const std::vector<std::string>& PriceColumns() {
  static const std::vector<std::string> columns{"Trimpoint",   "ExcessBeddays",  "BasePrice",
                                                "ExcessPrice", "UnbundledPrice", "Price",
                                                "PriceNote"};
  return columns;
}

std::vector<std::string> PriceCells(const UnitPrice& unit) {
  if (unit.pricedWithSpell) return {"", "", "", "", "", "", "priced with its spell"};
  if (!unit.priced()) return {"", "", "", "", "", "", unit.note};
  std::vector<std::string> cells;
  if (unit.trimpoint) {
    cells = {std::to_string(*unit.trimpoint), std::to_string(unit.excessBeddays)};
  } else {
    cells = {"", ""};
  }
  cells.push_back(MoneyText(unit.basePrice));
  cells.push_back(unit.trimpoint ? MoneyText(unit.excessPrice) : "");
  cells.push_back(MoneyText(unit.unbundledPrice));
  cells.push_back(MoneyText(unit.price()));
  cells.push_back(unit.note);
  return cells;
}

void PriceResponse(const Tariff& tariff, const std::string& mode, const Value& response,
                   ResponsePrices* prices) {
  prices->episodes.clear();
  const bool admitted = mode == kAdmittedMode;
  if (const Value* episodes = ArrayMember(response, "Episodes")) {
    for (const Value& episode : episodes->GetArray()) {
      if (!episode.IsObject()) continue;
      if (admitted) {
        UnitPrice unit;
        unit.tkb = StringMember(episode, "TKB");
        unit.pricedWithSpell = true;
        prices->episodes.push_back(unit);
      } else {
        prices->episodes.push_back(PriceEpisode(tariff, mode, episode));
      }
    }
  }
  prices->spell = admitted ? PriceAdmittedSpell(tariff, response) : SumOfEpisodes(prices->episodes);
}

void AskForPricingItems(std::string* request, std::vector<std::string>* added,
                        rapidjson::Document* parsed) {
  added->clear();
  rapidjson::Document local;
  rapidjson::Document& document = parsed != nullptr ? *parsed : local;
  document.Parse<rapidjson::kParseFullPrecisionFlag>(request->c_str(), request->size());
  if (document.HasParseError() || !document.IsObject() ||
      StringMember(document, "Group") != kAdmittedMode) {
    return;
  }
  auto extra = document.FindMember("ExtraSpellItems");
  if (extra == document.MemberEnd()) {
    // The common case: the list goes in before the object's closing brace, the last byte of the
    // text but blanks (the object has a member, "Group", before it), so the rest of the request
    // reaches the plug-in as it was written.
    std::string list = ",\"ExtraSpellItems\":[";
    for (const char* item : kPricingItems) {
      if (!added->empty()) list.push_back(',');
      list += std::string("\"") + item + "\"";
      added->push_back(item);
    }
    request->insert(request->find_last_of('}'), list + "]");
    return;
  }
  // The plug-in reads the first member of the name, and that as a list of names only.
  if (!extra->value.IsArray()) return;
  auto& allocator = document.GetAllocator();
  for (const char* item : kPricingItems) {
    bool asked = std::any_of(extra->value.Begin(), extra->value.End(), [&](const Value& name) {
      return name.IsString() && std::string(name.GetString(), name.GetStringLength()) == item;
    });
    if (asked) continue;
    extra->value.PushBack(Value(item, allocator), allocator);
    added->push_back(item);
  }
  if (added->empty()) return;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  request->assign(buffer.GetString(), buffer.GetSize());
}

void AddPriceMembers(const ResponsePrices& prices, const std::vector<std::string>& added,
                     Value* response, JsonAllocator* allocator) {
  for (const std::string& name : added) {
    auto it = response->FindMember(name.c_str());
    if (it != response->MemberEnd()) response->EraseMember(it);
  }
  AddCells(prices.spell, response, allocator);
  auto episodes = response->FindMember("Episodes");
  if (episodes == response->MemberEnd() || !episodes->value.IsArray()) return;
  size_t position = 0;
  for (Value& episode : episodes->value.GetArray()) {
    if (!episode.IsObject() || position >= prices.episodes.size()) continue;
    AddCells(prices.episodes[position++], &episode, allocator);
  }
}

void AddPriceMembersToText(const Tariff& tariff, const std::string& request,
                           const std::vector<std::string>& added, std::string* response) {
  rapidjson::Document asked, root;
  asked.Parse(request.c_str(), request.size());
  root.Parse(response->c_str(), response->size());
  if (asked.HasParseError() || !asked.IsObject() || root.HasParseError() || !root.IsObject() ||
      root.MemberCount() == 0) {
    return;
  }
  ResponsePrices prices;
  PriceResponse(tariff, StringMember(asked, "Group"), root, &prices);
  AddPriceMembers(prices, added, &root, &root.GetAllocator());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  root.Accept(writer);
  response->assign(buffer.GetString(), buffer.GetSize());
}

void PriceTotals::Add(const std::string& mode, const ResponsePrices& prices) {
  auto count = [&](const UnitPrice& unit) {
    for (const auto& [reason, items] : unit.unbundledUnpriced) {
      unbundledUnpricedByReason[UnpricedKey(reason)] += items;
    }
    if (!unit.priced()) {
      ++unpricedByReason[UnpricedKey(unit.reason)];
      return;
    }
    AddTo(&byMode[mode], unit.price());
    if (!unit.route.empty()) AddTo(&byRoute[unit.route], unit.price());
    AddTo(&byChapter[unit.tkb.substr(0, 1)], unit.price());
  };
  if (mode == kAdmittedMode) {
    count(prices.spell);
  } else {
    for (const UnitPrice& episode : prices.episodes) count(episode);
  }
}

void PriceTotals::Merge(const PriceTotals& other) {
  MergeBuckets(other.byMode, &byMode);
  MergeBuckets(other.byRoute, &byRoute);
  MergeBuckets(other.byChapter, &byChapter);
  MergeCounts(other.unpricedByReason, &unpricedByReason);
  MergeCounts(other.unbundledUnpricedByReason, &unbundledUnpricedByReason);
}

std::string PriceTotals::Text() const {
  auto line = [](const char* heading, const std::map<std::string, PriceBucket>& buckets) {
    std::string text = heading;
    for (const auto& [key, bucket] : buckets) {
      text += " " + key + " " + WithThousands(bucket.units) + " " +
              MoneyWithThousands(bucket.value) + ";";
    }
    return text + "\n";
  };
  auto reasons = [](const std::map<std::string, uint64_t>& counts) {
    std::string text;
    for (int reason = 0; reason < static_cast<int>(Unpriced::kCount); ++reason) {
      auto it = counts.find(kReasons[reason].key);
      if (it == counts.end()) continue;
      text +=
          (text.empty() ? "" : " + ") + WithThousands(it->second) + " " + kReasons[reason].label;
    }
    return text;
  };
  PriceBucket total = Total();
  std::string text = "Priced: " + WithThousands(total.units) + " units, value " +
                     MoneyWithThousands(total.value) + "\n";
  text += line("value by mode:", byMode);
  if (!byRoute.empty()) text += line("value by route:", byRoute);
  text += line("value by chapter:", byChapter);
  text += "Not priced: " + WithThousands(UnpricedUnits()) + " units";
  if (!unpricedByReason.empty()) text += " = " + reasons(unpricedByReason);
  if (!unbundledUnpricedByReason.empty()) {
    text += "\nunbundled TKBs not priced: " + reasons(unbundledUnpricedByReason);
  }
  return text;
}

PriceBucket PriceTotals::Total() const {
  PriceBucket total;
  for (const auto& [mode, bucket] : byMode) {
    total.units += bucket.units;
    total.value += bucket.value;
  }
  return total;
}

uint64_t PriceTotals::UnpricedUnits() const {
  uint64_t units = 0;
  for (const auto& [reason, count] : unpricedByReason) units += count;
  return units;
}

}  // namespace tkbtool
