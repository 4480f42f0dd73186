// RuleEngine evaluates the rule lists of the reference data against one episode and searches
// trigger group lists for the first candidate whose rules hold. Each mode owns one engine; it
// keeps only pointers to the "Approach" and "Site" value lists of the store, so it must be
// initialised again after every store reload.
//
// Evaluation reads the episode and may create the empty control items "GateTriggerField",
// "GateTriggerPos" and "DGVP" in its fields. A non-numeric "GateTriggerPos" while
// "GateTriggerField" names a rule's item throws (std::invalid_argument / std::out_of_range).
#ifndef TKBGROUP_RULES_RULE_ENGINE_H_
#define TKBGROUP_RULES_RULE_ENGINE_H_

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

class RuleEngine {
 public:
  RuleEngine() = default;

  // False when "Approach" or "Site" is not in the store's value lists.
  bool Initialise(const ReferenceDataStore& store);

  // Searches `groups` (null: no match) in order: the first group whose gate holds and, within
  // it, the first entry whose rules hold. On failure both members of *match are null.
  bool FindTrigger(Episode& episode, const TriggerGroupList* groups, bool dgvpMode,
                   TriggerMatch* match) const;

  // The AND of the rules of `rules`; false for null, true for an empty list.
  bool Evaluate(Episode& episode, const RuleList* rules, bool dgvpMode) const;

  // True for the empty text and for codes of the "Approach" or "Site" lists.
  bool IsQualifier(std::string_view code) const;

 private:
  const ValueList* approach_ = nullptr;
  const ValueList* site_ = nullptr;
};

}  // namespace tkb

#endif  // TKBGROUP_RULES_RULE_ENGINE_H_
