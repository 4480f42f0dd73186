// ConsultationStep settles a consultation's "TKB" and "GroupingMethodFlag". In order of
// precedence: an episode that carries errors is ungroupable ("UZ01Z", "U"); a procedure candidate
// "ProcTKB" wins ("P"); the best-ranked "X62" code (by "ProcHier") that triggers under
// "Core1"/"OPCS" gives the TKB ("P"); the trigger value "0" under "Core5"/"Default" gives it
// ("G"); failing all of these, the fixed consultation table chooses one of "WF01A" to "WF02D" by
// "FIRSTATT" and by whether a procedure is "X622" or "X623" ("O").
//
// What it keeps is as rules/trigger_lookup.h says; unbound, Run does nothing and gives false.
#ifndef TKBGROUP_MODES_OTHER_CONSULTATION_STEP_H_
#define TKBGROUP_MODES_OTHER_CONSULTATION_STEP_H_

#include <string>
#include <string_view>

#include "records/episode.h"
#include "refdata/reference_data.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class ConsultationStep {
 public:
  ConsultationStep() = default;
  ConsultationStep(const ConsultationStep&) = delete;
  ConsultationStep& operator=(const ConsultationStep&) = delete;

  // False, leaving the step unbound, when the store lacks the value list "ProcHier" or the
  // "Core1"/"OPCS" or "Core5"/"Default" trigger table. Data without the trigger value "0" under
  // "Core5" is accepted: that search then never matches.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind();

  // False only when the step is unbound; "TKB" and "GroupingMethodFlag" are then left
  // as they were.
  bool Run(Episode& record) const;

  // The consultation table: the TKB for a "FIRSTATT" value, with or without an "X622"/"X623"
  // procedure.
  static const char* ConsultationTkb(std::string_view firstAttendance, bool x622OrX623);

 private:
  // The "X62" code of the highest "ProcHier" rank (the earliest on a tie), or null.
  const std::string* BestX62Code(const TextList& procedures) const;

  const ValueList* hierarchy_ = nullptr;
  TriggerLookup procedureTriggers_;
  TriggerLookup defaultTriggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_CONSULTATION_STEP_H_
