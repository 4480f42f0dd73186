// Procedure codes are consumed as grouping proceeds, so that one code does not drive two results.
// CodeBlanker marks the positions of the "Procedure" list that a rule list covers and blanks them
// (sets them to ""; the list keeps its length so positions stay valid). CodeDeleteLogic replaces a
// procedure code and the codes its combination rules cover by one combination code.
//
// Both keep references as the steps do (rules/trigger_lookup.h); unbound, they do nothing
// (ApplyCombinations: false).
//
// Positions passed in are 0-based indexes of the "Procedure" list; a position outside the list
// names no code, and then nothing is marked after it and BlankTriggerCodes blanks nothing.
#ifndef TKBGROUP_RULES_CODE_DELETE_LOGIC_H_
#define TKBGROUP_RULES_CODE_DELETE_LOGIC_H_

#include <boost/dynamic_bitset.hpp>

#include "records/episode.h"
#include "refdata/reference_data.h"
#include "rules/rule_engine.h"

namespace tkb {

class ReferenceDataStore;

using MarkSet = boost::dynamic_bitset<>;

class CodeBlanker {
 public:
  // False, leaving the blanker unbound, when "Approach" or "Site" is missing.
  bool Initialise(const ReferenceDataStore& store);
  void Unbind();

  // Sets in *marks the positions of `procedures` that the "Procedure" rules of `rules` cover,
  // for the code at 0-based `position`; rules on other items mark nothing. With `forTrigger`
  // the approach and site codes that belong to a covered code are taken too. A mark set
  // smaller than `procedures` is grown to its size.
  void MarkRuleCodes(int position, const RuleList* rules, const TextList& procedures,
                     MarkSet* marks, bool forTrigger) const;

  // Blanks the codes consumed by `match`, found for the procedure at 0-based `position`: the
  // trigger code, the approach and site codes after it, and what the match's rules cover.
  void BlankTriggerCodes(int position, const TriggerMatch& match, TextList* procedures) const;

  // A key of the "Approach" or "Site" list (unlike RuleEngine::IsQualifier, "" is not one unless
  // a list holds it).
  bool IsApproachOrSite(const std::string& code) const;

 private:
  // The markings of the rule functions that cover codes; the others mark nothing.
  void MarkListedCodes(const Rule& rule, const TextList& procedures, MarkSet* marks,
                       bool forTrigger) const;
  void MarkNestedRun(const Rule& rule, const TextList& procedures, MarkSet* marks,
                     bool forTrigger) const;
  void MarkFollowingCode(const Rule& rule, int position, const TextList& procedures, MarkSet* marks,
                         bool forTrigger, bool nextOnly) const;

  bool ready_ = false;
  const ValueList* site_ = nullptr;
  const ValueList* approach_ = nullptr;
};

class CodeDeleteLogic {
 public:
  // `engine` and `blanker` are the owning mode's. False, leaving it unbound, when "Approach" or
  // "Site" is missing.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                  const CodeBlanker& blanker);
  void Unbind();

  // Replaces each procedure code that has a combination whose rules hold by the combination
  // code, blanking the codes its rules cover; the first such combination of a code applies.
  // Creates "Procedure" when absent and leaves "GateTriggerField" and "GateTriggerPos" set.
  // False (and no change) when unbound.
  bool ApplyCombinations(Episode& episode) const;

 private:
  const RuleEngine* engine_ = nullptr;
  const CombinationIndex* combinations_ = nullptr;
  const CodeBlanker* blanker_ = nullptr;  // null while unbound
};

}  // namespace tkb

#endif  // TKBGROUP_RULES_CODE_DELETE_LOGIC_H_
