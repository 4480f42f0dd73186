// BpStep derives the list "BP" of a record from its TKB: the result of the first entry of the
// "ABP1"/"TKB7" triggers for that TKB whose rules hold for the record is appended to "BP".
//
// Admitted care runs it on the procedures as received (RunOnReceivedProcedures), so that rules on
// "Procedure" see the codes before combinations and unbundled groups consumed them.
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds Run does nothing and gives false.
#ifndef TKBGROUP_MODES_APC_BP_STEP_H_
#define TKBGROUP_MODES_APC_BP_STEP_H_

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

class BpStep {
 public:
  BpStep() = default;
  BpStep(const BpStep&) = delete;
  BpStep& operator=(const BpStep&) = delete;

  // False when `engine` is null or the store has no "ABP1"/"TKB7" trigger table; the step is then
  // left uninitialised (earlier references are dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // False when the step is not initialised; true otherwise. Creates "TKB" empty when absent; for a
  // non-empty TKB sets "GateTriggerField" to "TKB7" and "GateTriggerPos" to "0" before the search.
  bool Run(Episode& record) const;

  // Run with "Procedure" temporarily replaced by a copy of "ProcedureOld" (created empty when
  // absent); "Procedure" is put back afterwards, whatever Run did.
  bool RunOnReceivedProcedures(Episode& record) const;

 private:
  const RuleEngine* engine_ = nullptr;
  TriggerTableRef triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_BP_STEP_H_
