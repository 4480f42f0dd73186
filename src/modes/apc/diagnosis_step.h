// DiagnosisStep proposes the diagnosis candidate "DiagTKB" from the primary diagnosis (the first
// element of "Diagnosis"), looked up among the "Core1"/"ICD" triggers. A chapter "U" outcome also
// records its detail as "TKB_ERROR" and, for the five known details, an episode error.
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds the step does nothing.
#ifndef TKBGROUP_MODES_APC_DIAGNOSIS_STEP_H_
#define TKBGROUP_MODES_APC_DIAGNOSIS_STEP_H_

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

class DiagnosisStep {
 public:
  DiagnosisStep() = default;
  DiagnosisStep(const DiagnosisStep&) = delete;
  DiagnosisStep& operator=(const DiagnosisStep&) = delete;

  // False when `engine` is null or the store has no "Core1"/"ICD" trigger table; the step is then
  // left uninitialised (earlier references are dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // False when the step is not initialised or "Diagnosis" is empty; true otherwise, whether or not
  // a group was found. An existing "DiagTKB" is never replaced.
  bool Run(Episode& record) const;

 private:
  const RuleEngine* engine_ = nullptr;
  TriggerTableRef triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_DIAGNOSIS_STEP_H_
