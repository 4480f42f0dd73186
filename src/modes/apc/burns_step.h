// BurnsStep proposes the burns candidate "BurnTKB" from the fixed trigger of "Core7" (trigger item
// "Default", value "0"), whose rules alone decide whether an entry applies to a record. A
// groupable outcome may be refined through the "Core3"/"TKB6" triggers, looked up by the
// outcome's detail; a chapter "U" outcome with the detail "UZ15" records an episode error.
//
// What it keeps is as rules/trigger_lookup.h says; unbound, the step does nothing.
//
// Run may throw what RuleEngine evaluation throws (a non-numeric "GateTriggerPos" left in the
// record by an earlier step or the request); the caller handles it as an internal failure.
#ifndef TKBGROUP_MODES_APC_BURNS_STEP_H_
#define TKBGROUP_MODES_APC_BURNS_STEP_H_

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class BurnsStep {
 public:
  BurnsStep() = default;
  BurnsStep(const BurnsStep&) = delete;
  BurnsStep& operator=(const BurnsStep&) = delete;

  // False, leaving the step unbound, when the store lacks the "Core7"/"Default" trigger value "0"
  // or the "Core3"/"TKB6" trigger table.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind();

  // Always true; an unbound step touches nothing. "BurnTKB" is overwritten when an entry matches
  // and left as it was otherwise.
  bool Run(Episode& record) const;

 private:
  TriggerLookup fixedTrigger_;
  TriggerLookup refinements_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_BURNS_STEP_H_
