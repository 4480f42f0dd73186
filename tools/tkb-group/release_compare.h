// The comparison of one extract grouped under two releases of the reference data (A, the data
// folder of the run, and B, the release compared with it): what each spell became under each,
// whether that changed, and the counts an analyst preparing for B looks at first (the spells and
// episodes changed by mode, the most frequent transitions from a TKB under A to one under B, the
// spells that become ungroupable and those that become grouped).
//
// The grouping host records a SpellGrouping per unit of a batch where the response is at hand (in
// the worker), and sends them on in encoded form; the process that writes the results pairs the
// groupings of A and B unit by unit with ReleaseComparison, which renders the rows of
// PREFIX.compare.csv and counts the summary. The caller must give both sides' groupings of the
// same units in the same order. One thread at a time.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_RELEASE_COMPARE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_RELEASE_COMPARE_H_

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pricing.h"
#include "summary.h"
#include "tariff.h"
#include "tkb_descriptions.h"

namespace tkbtool {

// What one spell became under one release.
struct SpellGrouping {
  std::string spellId;
  std::string mode;
  Outcome outcome = kRejected;
  // The spell's own TKB and grouping method flag (admitted care), else those of its episodes in
  // order, ';'-separated; "" for a spell without an answer.
  std::string tkb;
  std::string flag;
  std::vector<std::string> episodeTkbs;
  // With a tariff: the spell's price (the sum of its episodes' outside admitted care), or why it
  // has none (an UnpricedKey).
  bool pricing = false;
  bool priced = false;
  Money price = 0;
  std::string unpriced;
};

// The grouping that `response` (a grouping response of the plug-in) gives; the spell id, mode and
// outcome are the caller's.
void ReadSpellGrouping(const std::string& response, SpellGrouping* grouping);

// Sets the price of a grouping whose outcome is set: that of `spell`, the spell's price in its
// response, or (null, or a grouping without an answer) none, with the reason.
void PriceGrouping(const UnitPrice* spell, SpellGrouping* grouping);

// The wire form of a batch's groupings, as a text appended to one after another.
void AppendEncodedGrouping(const SpellGrouping& grouping, std::string* wire);
bool DecodeGroupings(const std::string& wire, std::vector<SpellGrouping>* groupings);

// With tariffs: the value of the spells priced under each release, what moved between the two
// over the spells priced under both, and the spells priced under only one of them.
struct ValueChange {
  Money valueA = 0;
  Money valueB = 0;
  Money valueMoved = 0;
  uint64_t pricedUnderOneOnly = 0;

  void Add(const SpellGrouping& a, const SpellGrouping& b);
};

// The counts of one mode, or of all.
struct ChangeCounts {
  uint64_t spells = 0;
  uint64_t spellsChanged = 0;
  uint64_t episodes = 0;
  uint64_t episodesChanged = 0;
  uint64_t newlyUngroupable = 0;  // grouped under A; UZ01Z or without an answer under B
  uint64_t newlyGrouped = 0;      // the other way round
  ValueChange value;
};

// The spells that go from one TKB to another, and (with tariffs) their value.
struct Transition {
  uint64_t spells = 0;
  ValueChange value;
};

class ReleaseComparison {
 public:
  // `priced`: the spells come with their prices (each release has a tariff), and the file and
  // the summaries show them.
  explicit ReleaseComparison(bool priced = false) : priced_(priced) {}
  ReleaseComparison(const ReleaseComparison&) = delete;
  ReleaseComparison& operator=(const ReleaseComparison&) = delete;

  // The column names of PREFIX.compare.csv.
  static std::vector<std::string> Columns(bool priced);
  std::vector<std::string> Columns() const { return Columns(priced_); }
  bool priced() const { return priced_; }

  // Counts the pair and, when `cells` is not null, sets it to the pair's row of
  // PREFIX.compare.csv.
  void Add(const SpellGrouping& a, const SpellGrouping& b, std::vector<std::string>* cells);

  // Pairs the two sides' groupings of one batch and appends their rows to *csv. False with
  // *error set when the sides do not hold the same number of spells.
  bool AddBatch(const std::string& wireA, const std::string& wireB, std::string* csv,
                std::string* error);

  const ChangeCounts& total() const { return total_; }
  const std::map<std::string, ChangeCounts>& byMode() const { return byMode_; }
  // (TKB under A, TKB under B), most frequent first.
  std::vector<std::pair<std::pair<std::string, std::string>, Transition>> Transitions() const;

  // For standard error: the changes and the most frequent transitions, under a line naming B.
  std::string Text(const std::string& releaseB) const;
  // The members of the summary JSON's "Compare" object (the caller opens and closes it);
  // `descriptionsA` and `descriptionsB` describe the TKBs of the transitions.
  void WriteJsonMembers(const TkbDescriptions& descriptionsA, const TkbDescriptions& descriptionsB,
                        rapidjson::Writer<rapidjson::StringBuffer>* writer) const;
  // The rows of the summary CSV (Section, Name, Value, Count, Description).
  void AppendCsvRows(const TkbDescriptions& descriptionsB, std::string* out) const;

 private:
  bool priced_;
  ChangeCounts total_;
  std::map<std::string, ChangeCounts> byMode_;
  std::map<std::pair<std::string, std::string>, Transition> transitions_;
};

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_RELEASE_COMPARE_H_
