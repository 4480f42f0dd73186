// BpStep derives the list "BP" of a record from its TKB: the result of the first entry of the
// "ABP1"/"TKB7" triggers for that TKB whose rules hold for the record is appended to "BP".
//
// Admitted care runs it on the procedures as received (RunOnReceivedProcedures), so that rules on
// "Procedure" see the codes before combinations and unbundled groups consumed them.
//
// What it keeps is as rules/trigger_lookup.h says; unbound, Run does nothing and gives false.
#ifndef TKBGROUP_MODES_APC_BP_STEP_H_
#define TKBGROUP_MODES_APC_BP_STEP_H_

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class BpStep {
 public:
  BpStep() = default;
  BpStep(const BpStep&) = delete;
  BpStep& operator=(const BpStep&) = delete;

  // False, leaving the step unbound, when the store has no "ABP1"/"TKB7" trigger table.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind() { triggers_.Unbind(); }

  // False when the step is unbound; true otherwise. Creates "TKB" empty when absent; for a
  // non-empty TKB sets "GateTriggerField" to "TKB7" and "GateTriggerPos" to "0" before the search.
  bool Run(Episode& record) const;

  // Run with "Procedure" temporarily replaced by a copy of "ProcedureOld" (created empty when
  // absent); "Procedure" is put back afterwards, whatever Run did.
  bool RunOnReceivedProcedures(Episode& record) const;

 private:
  TriggerLookup triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_BP_STEP_H_
