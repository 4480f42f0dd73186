// ProcedureStep chooses the dominant procedure of a record (the element of "Procedure" with the
// highest "ProcHier" value; the earliest wins a tie, and a value of -1 never wins), records it as
// "DGVP" and proposes the procedure candidate "ProcTKB" from the "Core1"/"OPCS" triggers. The
// outcomes with the details "UZ05" and "UZ06" record an episode error.
//
// Shared by admitted care and non-admitted consultations: it needs only a RuleEngine and the
// store. What it keeps is as rules/trigger_lookup.h says; unbound, the step does nothing.
#ifndef TKBGROUP_MODES_APC_PROCEDURE_STEP_H_
#define TKBGROUP_MODES_APC_PROCEDURE_STEP_H_

#include <cstdint>
#include <string>

#include "records/episode.h"
#include "refdata/reference_data.h"
#include "rules/trigger_lookup.h"

namespace tkb {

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

  // False, leaving the step unbound, when the store lacks the "Core1"/"OPCS" trigger table or the
  // value list "ProcHier".
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind();

  // True when the dominant procedure's trigger gave an entry (and "ProcTKB" was set); false when
  // the step is unbound, no procedure is dominant (nothing is then written), or no entry
  // matched. "ProcTKB" is overwritten when an entry matches.
  bool Run(Episode& record) const;

 private:
  const ValueList* hierarchy_ = nullptr;
  TriggerLookup triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_PROCEDURE_STEP_H_
