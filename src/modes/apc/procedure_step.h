// ProcedureStep chooses the dominant procedure of a record (the element of "Procedure" with the
// highest "ProcHier" value; the earliest wins a tie, and a value of -1 never wins), records it as
// "DGVP" and proposes the procedure candidate "ProcTKB" from the "Core1"/"OPCS" triggers. The
// outcomes with the details "UZ05" and "UZ06" record an episode error.
//
// Shared by admitted care and non-admitted consultations: it needs only a RuleEngine and the
// store. It keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds the step does nothing.
#ifndef TKBGROUP_MODES_APC_PROCEDURE_STEP_H_
#define TKBGROUP_MODES_APC_PROCEDURE_STEP_H_

#include <cstdint>
#include <string>

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

// The element of `codes` with the highest value in `ranks`, the earliest on a tie, and its 0-based
// position (blank elements included in the count) in *position. Only values above -1 win, and a
// blank element never does: it is a code blanked by the code delete logic. Null when no element
// wins; *position is then unchanged. Shared by the procedure and trauma steps.
const std::string* FindDominantCode(const TextList& codes, const ValueList& ranks,
                                    int32_t* position);

class ProcedureStep {
 public:
  ProcedureStep() = default;
  ProcedureStep(const ProcedureStep&) = delete;
  ProcedureStep& operator=(const ProcedureStep&) = delete;

  // False when `engine` is null, or the store lacks the "Core1"/"OPCS" trigger table or the value
  // list "ProcHier"; the step is then left uninitialised (earlier references are dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // True when the dominant procedure's trigger gave an entry (and "ProcTKB" was set); false when
  // the step is not initialised, no procedure is dominant (nothing is then written), or no entry
  // matched. "ProcTKB" is overwritten when an entry matches.
  bool Run(Episode& record) const;

 private:
  bool initialised_ = false;
  const RuleEngine* engine_ = nullptr;
  const ValueList* hierarchy_ = nullptr;
  TriggerTableRef triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_PROCEDURE_STEP_H_
