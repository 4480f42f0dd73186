// GlobalExceptionStep proposes the candidate "ExceptTKB" from the fixed trigger of "Core5"
// (trigger item "Default", value "0"), whose rules alone decide whether an entry applies to a
// record. A chapter "U" outcome records the free-text episode error "Global exception grouped to
// chaper U" on the item "EPISODE".
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds the step does nothing.
//
// Run may throw what RuleEngine evaluation throws (a non-numeric "GateTriggerPos" left in the
// record by an earlier step or the request); the caller handles it as an internal failure.
#ifndef TKBGROUP_MODES_APC_GLOBAL_EXCEPTION_STEP_H_
#define TKBGROUP_MODES_APC_GLOBAL_EXCEPTION_STEP_H_

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

class GlobalExceptionStep {
 public:
  GlobalExceptionStep() = default;
  GlobalExceptionStep(const GlobalExceptionStep&) = delete;
  GlobalExceptionStep& operator=(const GlobalExceptionStep&) = delete;

  // False when `engine` is null or the store lacks the "Core5"/"Default" trigger value "0"; the
  // step is then left uninitialised (earlier references are dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // False when the step is not initialised; true otherwise. "ExceptTKB" is overwritten when an
  // entry matches and left as it was otherwise.
  bool Run(Episode& record) const;

 private:
  const RuleEngine* engine_ = nullptr;
  const TriggerGroupList* fixedTrigger_ = nullptr;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_GLOBAL_EXCEPTION_STEP_H_
