// CcListStep derives "DiagnosisCC", the diagnoses that complication and comorbidity rules read:
// every element of "Diagnosis" in order, less the secondary codes that only restate the primary
// diagnosis (a longer code of the primary's three-character category whose fourth character is
// "9", or a repeat of the primary itself).
//
// The step has no state and no initialisation. Run creates "Diagnosis" and "DiagnosisCC" empty
// when absent and only appends to "DiagnosisCC"; it never clears what is already there.
#ifndef TKBGROUP_MODES_APC_CC_LIST_STEP_H_
#define TKBGROUP_MODES_APC_CC_LIST_STEP_H_

#include "records/episode.h"

namespace tkb {

class CcListStep {
 public:
  CcListStep() = default;
  CcListStep(const CcListStep&) = delete;
  CcListStep& operator=(const CcListStep&) = delete;

  // Always true.
  bool Run(Episode& record) const;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_CC_LIST_STEP_H_
