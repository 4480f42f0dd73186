// The counts the batch host reports at the end of a run. Each worker counts its own batches;
// the parent merges them, so the figures are the same for any number of workers.
//
// Every spell (every input record: a JSONL line, a CSV spell or a CSV row that could not be read)
// and every episode answered falls in exactly one outcome, so that the outcomes of each level add
// up to its total. The reports made of a summary (the JSON, CSV and HTML files, the page) are in
// summary_report.h and report_html.h.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_H_
#define TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pricing.h"

namespace tkbtool {

// What became of a spell or an episode. An episode's outcome is that of its TKB: a real one, the
// ungroupable "UZ01Z" (with or without an error reported for the episode or its spell), another
// group of the error chapter "U", or none at all. A spell with a TKB of its own (admitted care)
// takes the outcome of that TKB; a spell without one takes that of its first episode that is not
// grouped to a real TKB, and is grouped when all its episodes are (and has no TKB when it has no
// episodes). kRejected: the input record got no answer (it could not be read, or the plug-in
// answered "{}"); no episode has it.
enum Outcome : int {
  kGrouped = 0,
  kUngroupableWithErrors,
  kUngroupableWithoutErrors,
  kOtherErrorGroup,
  kWithoutTkb,
  kRejected,
  kOutcomeCount
};

// The name of an outcome in the JSON and CSV reports, and the words that label it for a reader.
struct OutcomeName {
  const char* key;
  const char* label;
};
const OutcomeName& NameOf(int outcome);

// The outcome of a TKB ("" for none).
Outcome OutcomeOfTkb(const std::string& tkb, bool withErrors);

using Counts = std::map<std::string, uint64_t>;
// Errors by field and message together: ("SEX", "is invalid").
using ErrorCounts = std::map<std::pair<std::string, std::string>, uint64_t>;

struct Summary {
  uint64_t spellsBy[kOutcomeCount] = {};
  uint64_t episodesBy[kOutcomeCount] = {};  // episodesBy[kRejected] stays 0
  Counts spellTkbs;                         // the spells' own TKBs, for the modes that give one
  Counts episodeTkbs;                       // the episodes' TKBs
  ErrorCounts errors;                       // every error of the spells and episodes answered
  // With a tariff: the value of the activity, and what could not be priced.
  PriceTotals prices;
  // Set by the parent, not counted: the --limit that cut the run short, or 0 for a whole run;
  // whether the run was priced with a tariff.
  uint64_t trialOf = 0;
  bool priced = false;

  uint64_t spells() const;    // every input record
  uint64_t episodes() const;  // every episode answered
  uint64_t rejected() const { return spellsBy[kRejected]; }

  void Merge(const Summary& other);
  // The keyed counts alone: the TKBs, the errors and the prices, not the outcomes.
  void MergeTallies(const Summary& other);
  // Adds the keyed counts to `into` and leaves this summary with its outcomes alone. A worker
  // keeps the keyed counts of all its batches this way and sends them once: merging them batch
  // by batch is most of what the parent would do.
  void MoveTalliesInto(Summary* into);

  // The readable report for standard error: the two sums and the most frequent TKBs and errors.
  std::string Text(double seconds) const;

  // "Spells: 34 = 20 grouped to a TKB + ... + 2 rejected (no answer)": the total and its outcomes,
  // so that a reader sees the sum. Episodes leave kRejected out.
  std::string SpellSum() const;
  std::string EpisodeSum() const;
};

// The entries of `counts`, most frequent first (ties in key order).
std::vector<std::pair<std::string, uint64_t>> ByCount(const Counts& counts);
// The errors, most frequent first, and the errors of each field added up.
std::vector<std::pair<std::pair<std::string, std::string>, uint64_t>> ByCount(
    const ErrorCounts& errors);
Counts ErrorsByField(const ErrorCounts& errors);

// "SEX: is invalid", or the message alone when the error names no field.
std::string ErrorText(const std::string& field, const std::string& message);

// 20000 as "20,000".
std::string WithThousands(uint64_t number);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_SUMMARY_H_
