// TraumaStep proposes the trauma candidate "TraumaTKB" when the primary diagnosis triggers a group
// under "Core4"/"ICD". The dominant trauma procedure (highest "MTPH" value, earliest on a tie) is
// then recorded as "DomTraumaProcedure" and may refine the candidate through the "Core4"/"OPCS"
// triggers. The step records no errors.
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds the step does nothing.
#ifndef TKBGROUP_MODES_APC_TRAUMA_STEP_H_
#define TKBGROUP_MODES_APC_TRAUMA_STEP_H_

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

class TraumaStep {
 public:
  TraumaStep() = default;
  TraumaStep(const TraumaStep&) = delete;
  TraumaStep& operator=(const TraumaStep&) = delete;

  // False when `engine` is null or the store lacks the "Core4"/"ICD" or "Core4"/"OPCS" trigger
  // table or the value list "MTPH"; the step is then left uninitialised (earlier references are
  // dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // False when the step is not initialised or "Diagnosis" is empty; true otherwise. "TraumaTKB"
  // is overwritten when a trigger matches and left as it was otherwise.
  bool Run(Episode& record) const;

 private:
  bool Ready() const;

  const RuleEngine* engine_ = nullptr;
  TriggerTableRef diagnosisTriggers_;
  TriggerTableRef procedureTriggers_;
  const ValueList* hierarchy_ = nullptr;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_TRAUMA_STEP_H_
