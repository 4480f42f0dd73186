#include "summary.h"

#include <algorithm>
#include <cstdio>

namespace tkbtool {
namespace {

constexpr size_t kTopCount = 10;
constexpr char kUngroupable[] = "UZ01Z";

const OutcomeName kOutcomeNames[kOutcomeCount] = {
    {"Grouped", "grouped to a TKB"},
    {"UZ01ZWithErrors", "UZ01Z with errors"},
    {"UZ01ZWithoutErrors", "UZ01Z without errors"},
    {"OtherChapterU", "in other chapter-U error groups"},
    {"WithoutTKB", "without a TKB"},
    {"Rejected", "rejected input records (no answer)"},
};

std::string Sum(const char* what, uint64_t total, const uint64_t (&by)[kOutcomeCount],
                int outcomes) {
  std::string text = std::string(what) + ": " + WithThousands(total) + " =";
  for (int outcome = 0; outcome < outcomes; ++outcome) {
    text += (outcome == 0 ? " " : " + ") + WithThousands(by[outcome]) + " " +
            kOutcomeNames[outcome].label;
  }
  return text;
}

template <typename Key>
void SortByCount(std::vector<std::pair<Key, uint64_t>>* entries) {
  std::stable_sort(entries->begin(), entries->end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
}

std::string TopLine(const char* heading, const Counts& counts) {
  std::string text = heading;
  auto entries = ByCount(counts);
  if (entries.size() > kTopCount) entries.resize(kTopCount);
  for (const auto& [key, count] : entries) text += " " + key + " " + WithThousands(count) + ";";
  return text + "\n";
}

// Adds the counts of `from` to `into` in one walk over both, in key order: the counts of a
// whole worker are about as many as the run's, where a lookup for each would cost a search.
template <typename Key>
void AddCounts(const std::map<Key, uint64_t>& from, std::map<Key, uint64_t>* into) {
  auto at = into->begin();
  for (const auto& [key, count] : from) {
    while (at != into->end() && at->first < key) ++at;
    if (at != into->end() && !(key < at->first)) {
      at->second += count;
    } else {
      at = into->emplace_hint(at, key, count);
    }
    ++at;
  }
}

}  // namespace

const OutcomeName& NameOf(int outcome) { return kOutcomeNames[outcome]; }

Outcome OutcomeOfTkb(const std::string& tkb, bool withErrors) {
  if (tkb.empty()) return kWithoutTkb;
  if (tkb == kUngroupable) return withErrors ? kUngroupableWithErrors : kUngroupableWithoutErrors;
  // The first letter of a TKB is its chapter; chapter "U" holds the error groups.
  if (tkb[0] == 'U') return kOtherErrorGroup;
  return kGrouped;
}

uint64_t Summary::spells() const {
  uint64_t total = 0;
  for (uint64_t count : spellsBy) total += count;
  return total;
}

uint64_t Summary::episodes() const {
  uint64_t total = 0;
  for (uint64_t count : episodesBy) total += count;
  return total;
}

void Summary::Merge(const Summary& other) {
  for (int outcome = 0; outcome < kOutcomeCount; ++outcome) {
    spellsBy[outcome] += other.spellsBy[outcome];
    episodesBy[outcome] += other.episodesBy[outcome];
  }
  MergeTallies(other);
}

void Summary::MergeTallies(const Summary& other) {
  AddCounts(other.spellTkbs, &spellTkbs);
  AddCounts(other.episodeTkbs, &episodeTkbs);
  AddCounts(other.errors, &errors);
  prices.Merge(other.prices);
}

void Summary::MoveTalliesInto(Summary* into) {
  into->MergeTallies(*this);
  spellTkbs.clear();
  episodeTkbs.clear();
  errors.clear();
  prices = PriceTotals();
}

std::string Summary::SpellSum() const { return Sum("Spells", spells(), spellsBy, kOutcomeCount); }

std::string Summary::EpisodeSum() const {
  return Sum("Episodes", episodes(), episodesBy, kRejected);
}

std::string Summary::Text(double seconds) const {
  std::string text = SpellSum() + "\n" + EpisodeSum() + "\n";
  if (!spellTkbs.empty()) text += TopLine("most frequent spell TKBs:", spellTkbs);
  text += TopLine("most frequent episode TKBs:", episodeTkbs);
  text += "most frequent errors:";
  auto top = ByCount(errors);
  if (top.size() > kTopCount) top.resize(kTopCount);
  for (const auto& [key, count] : top) {
    text += " \"" + ErrorText(key.first, key.second) + "\" " + WithThousands(count) + ";";
  }
  if (priced) text += "\n" + prices.Text();
  char elapsed[96];
  std::snprintf(elapsed, sizeof(elapsed), "\nelapsed %.2f s, %.0f spells/s\n", seconds,
                seconds > 0 ? spells() / seconds : 0.0);
  return text + elapsed;
}

std::vector<std::pair<std::string, uint64_t>> ByCount(const Counts& counts) {
  std::vector<std::pair<std::string, uint64_t>> entries(counts.begin(), counts.end());
  SortByCount(&entries);
  return entries;
}

std::vector<std::pair<std::pair<std::string, std::string>, uint64_t>> ByCount(
    const ErrorCounts& errors) {
  std::vector<std::pair<std::pair<std::string, std::string>, uint64_t>> entries(errors.begin(),
                                                                                errors.end());
  SortByCount(&entries);
  return entries;
}

Counts ErrorsByField(const ErrorCounts& errors) {
  Counts fields;
  for (const auto& [key, count] : errors) fields[key.first] += count;
  return fields;
}

std::string ErrorText(const std::string& field, const std::string& message) {
  return field.empty() ? message : field + ": " + message;
}

std::string WithThousands(uint64_t number) {
  std::string digits = std::to_string(number);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

}  // namespace tkbtool
