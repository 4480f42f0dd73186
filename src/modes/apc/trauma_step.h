// TraumaStep proposes the trauma candidate "TraumaTKB" when the primary diagnosis triggers a group
// under "Core4"/"ICD". The dominant trauma procedure (highest "MTPH" value, earliest on a tie) is
// then recorded as "DomTraumaProcedure" and may refine the candidate through the "Core4"/"OPCS"
// triggers. The step records no errors.
//
// What it keeps is as rules/trigger_lookup.h says; unbound, the step does nothing.
#ifndef TKBGROUP_MODES_APC_TRAUMA_STEP_H_
#define TKBGROUP_MODES_APC_TRAUMA_STEP_H_

#include "records/episode.h"
#include "refdata/reference_data.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class TraumaStep {
 public:
  TraumaStep() = default;
  TraumaStep(const TraumaStep&) = delete;
  TraumaStep& operator=(const TraumaStep&) = delete;

  // False, leaving the step unbound, when the store lacks the "Core4"/"ICD" or "Core4"/"OPCS"
  // trigger table or the value list "MTPH".
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind();

  // False when the step is unbound or "Diagnosis" is empty; true otherwise. "TraumaTKB"
  // is overwritten when a trigger matches and left as it was otherwise.
  bool Run(Episode& record) const;

 private:
  const ValueList* hierarchy_ = nullptr;
  TriggerLookup diagnosisTriggers_;
  TriggerLookup procedureTriggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_TRAUMA_STEP_H_
