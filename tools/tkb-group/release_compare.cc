#include "release_compare.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "csv.h"
#include "json_members.h"
#include "summary_report.h"
#include "wire.h"

namespace tkbtool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;
using rapidjson::Value;

constexpr size_t kTopTransitions = 10;

void Join(const std::string& text, std::string* joined, bool first) {
  if (!first) joined->push_back(';');
  *joined += text;
}

bool Ungroupable(const SpellGrouping& grouping) {
  return grouping.outcome == kRejected || grouping.outcome == kUngroupableWithErrors ||
         grouping.outcome == kUngroupableWithoutErrors;
}

bool DecodeOne(WireReader* reader, SpellGrouping* grouping) {
  uint64_t outcome, episodes;
  if (!reader->Text(&grouping->spellId) || !reader->Text(&grouping->mode) ||
      !reader->U64(&outcome) || outcome >= kOutcomeCount || !reader->Text(&grouping->tkb) ||
      !reader->Text(&grouping->flag) || !reader->U64(&episodes)) {
    return false;
  }
  grouping->outcome = static_cast<Outcome>(outcome);
  grouping->episodeTkbs.clear();
  for (uint64_t i = 0; i < episodes; ++i) {
    if (!reader->Text(&grouping->episodeTkbs.emplace_back())) return false;
  }
  std::string pricing;
  uint64_t price;
  if (!reader->Text(&pricing) || !reader->U64(&price) || price > INT64_MAX ||
      !reader->Text(&grouping->unpriced)) {
    return false;
  }
  grouping->pricing = !pricing.empty();
  grouping->priced = pricing == "P";
  grouping->price = static_cast<Money>(price);
  return true;
}

bool PricedUnderBoth(const SpellGrouping& a, const SpellGrouping& b) {
  return a.priced && b.priced;
}

// The price cell of one side: the amount, or blank when the spell has none.
std::string PriceCell(const SpellGrouping& grouping) {
  return grouping.priced ? MoneyText(grouping.price) : std::string();
}

// What the price cells leave out: why a side has no price.
std::string PriceNote(const SpellGrouping& a, const SpellGrouping& b) {
  std::string note;
  const std::pair<const char*, const SpellGrouping*> sides[] = {{"A", &a}, {"B", &b}};
  for (const auto& [side, grouping] : sides) {
    if (grouping->priced) continue;
    if (!note.empty()) note += "; ";
    note += std::string("not priced under ") + side + ": " +
            (grouping->unpriced.empty() ? std::string("no tariff") : grouping->unpriced);
  }
  return note;
}

// The episodes whose TKB differs, counting those that only one side has.
uint64_t EpisodesChanged(const SpellGrouping& a, const SpellGrouping& b) {
  size_t common = std::min(a.episodeTkbs.size(), b.episodeTkbs.size());
  uint64_t changed = std::max(a.episodeTkbs.size(), b.episodeTkbs.size()) - common;
  for (size_t i = 0; i < common; ++i) changed += a.episodeTkbs[i] != b.episodeTkbs[i];
  return changed;
}

void Count(const SpellGrouping& a, const SpellGrouping& b, uint64_t episodes,
           uint64_t episodesChanged, bool changed, ChangeCounts* counts) {
  ++counts->spells;
  counts->spellsChanged += changed;
  counts->episodes += episodes;
  counts->episodesChanged += episodesChanged;
  counts->newlyUngroupable += a.outcome == kGrouped && Ungroupable(b);
  counts->newlyGrouped += Ungroupable(a) && b.outcome == kGrouped;
  counts->value.Add(a, b);
}

void WriteString(const std::string& text, JsonWriter* writer) {
  writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void WriteValues(const ValueChange& change, JsonWriter* writer) {
  const std::pair<const char*, Money> values[] = {
      {"ValueA", change.valueA}, {"ValueB", change.valueB}, {"ValueMoved", change.valueMoved}};
  for (const auto& [name, value] : values) {
    writer->Key(name);
    WriteString(MoneyText(value), writer);
  }
  writer->Key("PricedUnderOneOnly");
  writer->Uint64(change.pricedUnderOneOnly);
}

// The counts of a ChangeCounts, each with its member name in the JSON summary and its words in
// the CSV one.
struct CountName {
  const char* member;
  const char* words;
  uint64_t ChangeCounts::*count;
};
constexpr CountName kCountNames[] = {
    {"Spells", "spells", &ChangeCounts::spells},
    {"SpellsChanged", "spells changed", &ChangeCounts::spellsChanged},
    {"Episodes", "episodes", &ChangeCounts::episodes},
    {"EpisodesChanged", "episodes changed", &ChangeCounts::episodesChanged},
    {"NewlyUngroupable", "newly ungroupable", &ChangeCounts::newlyUngroupable},
    {"NewlyGrouped", "newly grouped", &ChangeCounts::newlyGrouped},
};

void WriteCounts(const ChangeCounts& counts, bool priced, JsonWriter* writer) {
  for (const CountName& name : kCountNames) {
    writer->Key(name.member);
    writer->Uint64(counts.*name.count);
  }
  if (priced) WriteValues(counts.value, writer);
}

// The value rows of one section; `name` says what they are of, before the figure's name.
void AppendValueRows(const std::string& section, const std::string& name, const ValueChange& change,
                     std::string* out) {
  const std::pair<const char*, Money> values[] = {{"value under A", change.valueA},
                                                  {"value under B", change.valueB},
                                                  {"value moved", change.valueMoved}};
  for (const auto& [figure, value] : values) {
    AppendCsvRow({section, name + figure, MoneyText(value), "", ""}, out);
  }
  AppendCsvRow(
      {section, name + "priced under one only", "", std::to_string(change.pricedUnderOneOnly), ""},
      out);
}

std::string ValueText(const ValueChange& change) {
  return MoneyWithThousands(change.valueA) + " under A, " + MoneyWithThousands(change.valueB) +
         " under B, " + MoneyWithThousands(change.valueMoved) + " moved over the spells priced " +
         "under both, " + WithThousands(change.pricedUnderOneOnly) + " priced under one only";
}

void AppendCountRows(const std::string& section, const ChangeCounts& counts, bool priced,
                     std::string* out) {
  for (const CountName& name : kCountNames) {
    AppendCsvRow({section, name.words, "", std::to_string(counts.*name.count), ""}, out);
  }
  if (priced) AppendValueRows(section, "", counts.value, out);
}

std::string ChangedOf(const ChangeCounts& counts) {
  return WithThousands(counts.spellsChanged) + " of " + WithThousands(counts.spells) +
         " spells and " + WithThousands(counts.episodesChanged) + " of " +
         WithThousands(counts.episodes) + " episodes changed";
}

}  // namespace

void ValueChange::Add(const SpellGrouping& a, const SpellGrouping& b) {
  if (a.priced) valueA += a.price;
  if (b.priced) valueB += b.price;
  if (PricedUnderBoth(a, b)) valueMoved += b.price - a.price;
  pricedUnderOneOnly += a.priced != b.priced;
}

void ReadSpellGrouping(const std::string& response, SpellGrouping* grouping) {
  grouping->tkb.clear();
  grouping->flag.clear();
  grouping->episodeTkbs.clear();
  rapidjson::Document root;
  root.Parse(response.c_str(), response.size());
  if (root.HasParseError() || !root.IsObject()) return;
  bool spellTkb = false;
  grouping->tkb = StringMember(root, "TKB", &spellTkb);
  if (spellTkb) grouping->flag = StringMember(root, "GroupingMethodFlag");
  auto episodes = root.FindMember("Episodes");
  if (episodes == root.MemberEnd() || !episodes->value.IsArray()) return;
  for (const Value& episode : episodes->value.GetArray()) {
    if (!episode.IsObject()) continue;
    std::string tkb = StringMember(episode, "TKB");
    if (!spellTkb) {
      bool first = grouping->episodeTkbs.empty();
      Join(tkb, &grouping->tkb, first);
      Join(StringMember(episode, "GroupingMethodFlag"), &grouping->flag, first);
    }
    grouping->episodeTkbs.push_back(std::move(tkb));
  }
}

void PriceGrouping(const UnitPrice* spell, SpellGrouping* grouping) {
  grouping->pricing = true;
  const bool answered = grouping->outcome != kRejected && spell != nullptr;
  grouping->priced = answered && spell->priced();
  if (grouping->priced) {
    grouping->price = spell->price();
  } else {
    grouping->unpriced = UnpricedKey(answered ? spell->reason : Unpriced::kRejected);
  }
}

void AppendEncodedGrouping(const SpellGrouping& grouping, std::string* wire) {
  PutText(grouping.spellId, wire);
  PutText(grouping.mode, wire);
  PutU64(static_cast<uint64_t>(grouping.outcome), wire);
  PutText(grouping.tkb, wire);
  PutText(grouping.flag, wire);
  PutU64(grouping.episodeTkbs.size(), wire);
  for (const std::string& tkb : grouping.episodeTkbs) PutText(tkb, wire);
  PutText(!grouping.pricing ? "" : grouping.priced ? "P" : "U", wire);
  PutU64(static_cast<uint64_t>(grouping.price), wire);
  PutText(grouping.unpriced, wire);
}

bool DecodeGroupings(const std::string& wire, std::vector<SpellGrouping>* groupings) {
  groupings->clear();
  WireReader reader(wire);
  while (!reader.AtEnd()) {
    if (!DecodeOne(&reader, &groupings->emplace_back())) return false;
  }
  return true;
}

std::vector<std::string> ReleaseComparison::Columns(bool priced) {
  std::vector<std::string> columns{"SpellId",   "Mode",     "TKB_A",          "Flag_A",
                                   "Outcome_A", "TKB_B",    "Flag_B",         "Outcome_B",
                                   "Changed",   "Episodes", "EpisodesChanged"};
  if (priced) {
    for (const char* column : {"Price_A", "Price_B", "PriceDifference", "PriceNote"}) {
      columns.push_back(column);
    }
  }
  return columns;
}

void ReleaseComparison::Add(const SpellGrouping& a, const SpellGrouping& b,
                            std::vector<std::string>* cells) {
  const uint64_t episodes = std::max(a.episodeTkbs.size(), b.episodeTkbs.size());
  const uint64_t episodesChanged = EpisodesChanged(a, b);
  const bool changed =
      a.tkb != b.tkb || a.flag != b.flag || a.outcome != b.outcome || episodesChanged != 0;
  // A spell without an answer on one side takes its id and mode from the other.
  const SpellGrouping& named = a.outcome == kRejected ? b : a;
  Count(a, b, episodes, episodesChanged, changed, &total_);
  Count(a, b, episodes, episodesChanged, changed, &byMode_[named.mode]);
  if (a.tkb != b.tkb) {
    Transition& transition = transitions_[{a.tkb, b.tkb}];
    ++transition.spells;
    transition.value.Add(a, b);
  }
  if (cells == nullptr) return;
  *cells = {named.spellId,
            named.mode,
            a.tkb,
            a.flag,
            NameOf(a.outcome).key,
            b.tkb,
            b.flag,
            NameOf(b.outcome).key,
            changed ? "true" : "false",
            std::to_string(episodes),
            std::to_string(episodesChanged)};
  if (!priced_) return;
  cells->push_back(PriceCell(a));
  cells->push_back(PriceCell(b));
  cells->push_back(PricedUnderBoth(a, b) ? MoneyText(b.price - a.price) : std::string());
  cells->push_back(PriceNote(a, b));
}

bool ReleaseComparison::AddBatch(const std::string& wireA, const std::string& wireB,
                                 std::string* csv, std::string* error) {
  std::vector<SpellGrouping> a, b;
  if (!DecodeGroupings(wireA, &a) || !DecodeGroupings(wireB, &b)) {
    *error = "the groupings of a batch came back damaged";
    return false;
  }
  if (a.size() != b.size()) {
    *error = "the two releases answered " + std::to_string(a.size()) + " and " +
             std::to_string(b.size()) + " spells of one batch";
    return false;
  }
  std::vector<std::string> cells;
  for (size_t i = 0; i < a.size(); ++i) {
    Add(a[i], b[i], &cells);
    AppendCsvRow(cells, csv);
  }
  return true;
}

std::vector<std::pair<std::pair<std::string, std::string>, Transition>>
ReleaseComparison::Transitions() const {
  std::vector<std::pair<std::pair<std::string, std::string>, Transition>> entries(
      transitions_.begin(), transitions_.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& x, const auto& y) { return x.second.spells > y.second.spells; });
  return entries;
}

std::string ReleaseComparison::Text(const std::string& releaseB) const {
  std::string text = "Compared with " + releaseB + ": " + ChangedOf(total_) + "\n";
  for (const auto& [mode, counts] : byMode_) {
    text +=
        "  " + (mode.empty() ? std::string("(no mode)") : mode) + ": " + ChangedOf(counts) + "\n";
  }
  text += "Newly ungroupable: " + WithThousands(total_.newlyUngroupable) +
          " spells; newly grouped: " + WithThousands(total_.newlyGrouped) + " spells\n";
  if (priced_) text += "Value: " + ValueText(total_.value) + "\n";
  auto transitions = Transitions();
  if (transitions.empty()) return text;
  if (transitions.size() > kTopTransitions) transitions.resize(kTopTransitions);
  text += "Most frequent transitions (A -> B):";
  for (const auto& [pair, transition] : transitions) {
    auto shown = [](const std::string& tkb) { return tkb.empty() ? std::string("(none)") : tkb; };
    text += " " + shown(pair.first) + " -> " + shown(pair.second) + " " +
            WithThousands(transition.spells);
    if (priced_) {
      text += " (" + MoneyWithThousands(transition.value.valueA) + " -> " +
              MoneyWithThousands(transition.value.valueB) + ")";
    }
    text += ";";
  }
  return text + "\n";
}

void ReleaseComparison::WriteJsonMembers(const TkbDescriptions& descriptionsA,
                                         const TkbDescriptions& descriptionsB,
                                         JsonWriter* writer) const {
  writer->Key("Priced");
  writer->Bool(priced_);
  WriteCounts(total_, priced_, writer);
  writer->Key("ByMode");
  writer->StartArray();
  for (const auto& [mode, counts] : byMode_) {
    writer->StartObject();
    writer->Key("Mode");
    WriteString(mode, writer);
    WriteCounts(counts, priced_, writer);
    writer->EndObject();
  }
  writer->EndArray();
  writer->Key("Transitions");
  writer->StartArray();
  for (const auto& [pair, transition] : Transitions()) {
    writer->StartObject();
    writer->Key("From");
    WriteString(pair.first, writer);
    writer->Key("To");
    WriteString(pair.second, writer);
    writer->Key("Count");
    writer->Uint64(transition.spells);
    if (priced_) WriteValues(transition.value, writer);
    writer->Key("FromDescription");
    WriteString(DescriptionOf(descriptionsA, pair.first), writer);
    writer->Key("ToDescription");
    WriteString(DescriptionOf(descriptionsB, pair.second), writer);
    writer->EndObject();
  }
  writer->EndArray();
}

void ReleaseComparison::AppendCsvRows(const TkbDescriptions& descriptionsB,
                                      std::string* out) const {
  AppendCountRows("compare", total_, priced_, out);
  for (const auto& [mode, counts] : byMode_) {
    AppendCountRows("compare " + mode, counts, priced_, out);
  }
  for (const auto& [pair, transition] : Transitions()) {
    AppendCsvRow({"compare transition", pair.first, pair.second, std::to_string(transition.spells),
                  DescriptionOf(descriptionsB, pair.second)},
                 out);
    if (priced_) {
      AppendValueRows("compare transition value", pair.first + " -> " + pair.second + ": ",
                      transition.value, out);
    }
  }
}

}  // namespace tkbtool
