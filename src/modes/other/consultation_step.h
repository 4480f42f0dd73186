// ConsultationStep settles a consultation's "TKB" and "GroupingMethodFlag". In order of
// precedence: an episode that carries errors is ungroupable ("UZ01Z", "U"); a procedure candidate
// "ProcTKB" wins ("P"); the best-ranked "X62" code (by "ProcHier") that triggers under
// "Core1"/"OPCS" gives the TKB ("P"); the trigger value "0" under "Core5"/"Default" gives it
// ("G"); failing all of these, the fixed consultation table chooses one of "WF01A" to "WF02D" by
// "FIRSTATT" and by whether a procedure is "X622" or "X623" ("O").
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds Run does nothing and gives false.
#ifndef TKBGROUP_MODES_OTHER_CONSULTATION_STEP_H_
#define TKBGROUP_MODES_OTHER_CONSULTATION_STEP_H_

#include <string>
#include <string_view>

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

class ConsultationStep {
 public:
  ConsultationStep() = default;
  ConsultationStep(const ConsultationStep&) = delete;
  ConsultationStep& operator=(const ConsultationStep&) = delete;

  // False when `engine` is null or the store lacks the value list "ProcHier" or the
  // "Core1"/"OPCS" or "Core5"/"Default" trigger table; the step is then left uninitialised
  // (earlier references are dropped). Data without the trigger value "0" under "Core5" is
  // accepted: that search then never matches.
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // False only when the step is not initialised; "TKB" and "GroupingMethodFlag" are then left
  // as they were.
  bool Run(Episode& record) const;

  // The consultation table: the TKB for a "FIRSTATT" value, with or without an "X622"/"X623"
  // procedure.
  static const char* ConsultationTkb(std::string_view firstAttendance, bool x622OrX623);

 private:
  // The "X62" code of the highest "ProcHier" rank (the earliest on a tie), or null.
  const std::string* BestX62Code(const TextList& procedures) const;

  const RuleEngine* engine_ = nullptr;
  const ValueList* hierarchy_ = nullptr;
  TriggerTableRef procedureTriggers_;
  TriggerTableRef defaultTriggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_CONSULTATION_STEP_H_
