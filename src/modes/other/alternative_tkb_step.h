// AlternativeTkbStep finds a consultation's alternative TKB "ALT_TKB" from its main specialty
// ("MAINSPEF") under the "Core6"/"MAINSPEF" triggers. It first restores "Procedure" from
// "ProcedureOld", undoing the combinations and the blanking of the earlier steps.
//
// What it keeps is as rules/trigger_lookup.h says; unbound, Run does nothing and gives false.
#ifndef TKBGROUP_MODES_OTHER_ALTERNATIVE_TKB_STEP_H_
#define TKBGROUP_MODES_OTHER_ALTERNATIVE_TKB_STEP_H_

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class AlternativeTkbStep {
 public:
  AlternativeTkbStep() = default;
  AlternativeTkbStep(const AlternativeTkbStep&) = delete;
  AlternativeTkbStep& operator=(const AlternativeTkbStep&) = delete;

  // False, leaving the step unbound, when the store lacks the "Core6"/"MAINSPEF" trigger table.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind() { triggers_.Unbind(); }

  // True when "ALT_TKB" was set to a trigger's result. Otherwise false, with "ALT_TKB" set to ""
  // (an episode with errors, no match, or the result "UZ01Z"), or untouched when the step is
  // unbound.
  bool Run(Episode& record) const;

 private:
  TriggerLookup triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_ALTERNATIVE_TKB_STEP_H_
