// AlternativeTkbStep finds a consultation's alternative TKB "ALT_TKB" from its main specialty
// ("MAINSPEF") under the "Core6"/"MAINSPEF" triggers. It first restores "Procedure" from
// "ProcedureOld", undoing the combinations and the blanking of the earlier steps.
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds Run does nothing and gives false.
#ifndef TKBGROUP_MODES_OTHER_ALTERNATIVE_TKB_STEP_H_
#define TKBGROUP_MODES_OTHER_ALTERNATIVE_TKB_STEP_H_

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

class AlternativeTkbStep {
 public:
  AlternativeTkbStep() = default;
  AlternativeTkbStep(const AlternativeTkbStep&) = delete;
  AlternativeTkbStep& operator=(const AlternativeTkbStep&) = delete;

  // False when `engine` is null or the store lacks the "Core6"/"MAINSPEF" trigger table; the
  // step is then left uninitialised (earlier references are dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // True when "ALT_TKB" was set to a trigger's result. Otherwise false, with "ALT_TKB" set to ""
  // (an episode with errors, no match, or the result "UZ01Z"), or untouched when the step is not
  // initialised.
  bool Run(Episode& record) const;

 private:
  const RuleEngine* engine_ = nullptr;
  TriggerTableRef triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_ALTERNATIVE_TKB_STEP_H_
