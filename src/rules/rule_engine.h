// RuleEngine evaluates the rule lists of the reference data against one episode and searches
// trigger group lists for the first candidate whose rules hold. Each mode owns one engine; it
// keeps only pointers to the "Approach" and "Site" value lists of the store, so it must be
// initialised again after every store reload. Until then every rule that needs them is false.
//
// Evaluation reads the episode and may create the empty control items "GateTriggerField",
// "GateTriggerPos" and "DGVP" in its fields; it changes nothing else. A non-numeric
// "GateTriggerPos" while "GateTriggerField" names a rule's item throws (std::invalid_argument /
// std::out_of_range); the callers always write a number there.
//
// Decisions the reference data leaves open: rules of the functions "DGVPInList" and
// "NestedDGVPInList" are false, and so is every list-reading rule whose list is none.
#ifndef TKBGROUP_RULES_RULE_ENGINE_H_
#define TKBGROUP_RULES_RULE_ENGINE_H_

#include <cstddef>
#include <string_view>

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;

// The outcome of a trigger search: both null when nothing matched.
struct TriggerMatch {
  const TriggerGroup* group = nullptr;
  const TriggerEntry* entry = nullptr;
};

// The 0-based indexes [begin, end) of an array of `size` elements that a rule's 1-based,
// inclusive positions `first`..`last` select. Positions below 1 select nothing extra, positions
// beyond the array are cut off, and first > last gives an empty range (begin == end).
struct IndexRange {
  size_t begin = 0;
  size_t end = 0;
};
IndexRange SelectedIndexes(const Rule& rule, size_t size);

class RuleEngine {
 public:
  RuleEngine() = default;

  // False when "Approach" or "Site" is not in the store's value lists; the engine then holds
  // neither.
  bool Initialise(const ReferenceDataStore& store);

  // Searches `groups` (null: no match) in order: the first group whose gate holds and, within
  // it, the first entry whose rules hold; a group whose gate holds but none of whose entries do
  // does not end the search. On failure both members of *match are null.
  bool FindTrigger(Episode& episode, const TriggerGroupList* groups, bool dgvpMode,
                   TriggerMatch* match) const;

  // The AND of the rules of `rules`, stopping at the first that fails; false for null, true for
  // an empty list.
  bool Evaluate(Episode& episode, const RuleList* rules, bool dgvpMode) const;

  // True for the empty text and for codes of the "Approach" or "Site" lists.
  bool IsQualifier(std::string_view code) const;

 private:
  const ValueList* approach_ = nullptr;
  const ValueList* site_ = nullptr;
};

}  // namespace tkb

#endif  // TKBGROUP_RULES_RULE_ENGINE_H_
