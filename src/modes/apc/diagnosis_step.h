// DiagnosisStep proposes the diagnosis candidate "DiagTKB" from the primary diagnosis (the first
// element of "Diagnosis"), looked up among the "Core1"/"ICD" triggers. A chapter "U" outcome also
// records its detail as "TKB_ERROR" and, for the five known details, an episode error.
//
// What it keeps is as rules/trigger_lookup.h says; unbound, the step does nothing.
#ifndef TKBGROUP_MODES_APC_DIAGNOSIS_STEP_H_
#define TKBGROUP_MODES_APC_DIAGNOSIS_STEP_H_

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class DiagnosisStep {
 public:
  DiagnosisStep() = default;
  DiagnosisStep(const DiagnosisStep&) = delete;
  DiagnosisStep& operator=(const DiagnosisStep&) = delete;

  // False, leaving the step unbound, when the store has no "Core1"/"ICD" trigger table.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind() { triggers_.Unbind(); }

  // False when the step is unbound or "Diagnosis" is empty; true otherwise, whether or not
  // a group was found. An existing "DiagTKB" is never replaced.
  bool Run(Episode& record) const;

 private:
  TriggerLookup triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_DIAGNOSIS_STEP_H_
