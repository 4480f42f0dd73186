// GlobalExceptionStep proposes the candidate "ExceptTKB" from the fixed trigger of "Core5"
// (trigger item "Default", value "0"), whose rules alone decide whether an entry applies to a
// record. A chapter "U" outcome records the free-text episode error "Global exception grouped to
// chaper U" on the item "EPISODE".
//
// What it keeps is as rules/trigger_lookup.h says; unbound, the step does nothing.
//
// Run may throw what RuleEngine evaluation throws (a non-numeric "GateTriggerPos" left in the
// record by an earlier step or the request); the caller handles it as an internal failure.
#ifndef TKBGROUP_MODES_APC_GLOBAL_EXCEPTION_STEP_H_
#define TKBGROUP_MODES_APC_GLOBAL_EXCEPTION_STEP_H_

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class GlobalExceptionStep {
 public:
  GlobalExceptionStep() = default;
  GlobalExceptionStep(const GlobalExceptionStep&) = delete;
  GlobalExceptionStep& operator=(const GlobalExceptionStep&) = delete;

  // False, leaving the step unbound, when the store lacks the "Core5"/"Default" trigger value "0".
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind() { fixedTrigger_.Unbind(); }

  // False when the step is unbound; true otherwise. "ExceptTKB" is overwritten when an
  // entry matches and left as it was otherwise.
  bool Run(Episode& record) const;

 private:
  TriggerLookup fixedTrigger_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_GLOBAL_EXCEPTION_STEP_H_
