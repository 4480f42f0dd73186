// UnbundledProcedureStep appends the unbundled TKBs that a record's procedures (and, optionally,
// its treatment specialty) trigger to its list "UnbundledTKB". Each procedure code is tried under
// the keys of a first key group, then the treatment specialty check runs once (at the first
// non-blank procedure, or after the list when it has none), then the code, possibly blanked by
// now, is tried under the keys of a second key group. Within a group the first key whose trigger
// gives an entry wins. A procedure that triggered is handed to the CodeBlanker, which blanks the
// codes it consumed so that later steps no longer see them.
//
// The keys are configuration (UnbundledKeys): admitted care uses two groups of five and four keys
// with the treatment specialty key "UNPCC"; consultations use one group of nine keys and no
// treatment check. An outcome "UZ01Z" makes Run report false; in the first group an outcome
// "UZ01Z" with the detail "UZ05" or "UZ06" also records the episode error the detail names.
//
// What it keeps is as rules/trigger_lookup.h says (the blanker among it); unbound, Run does nothing
// and gives false.
#ifndef TKBGROUP_MODES_APC_UNBUNDLED_STEP_H_
#define TKBGROUP_MODES_APC_UNBUNDLED_STEP_H_

#include <string>
#include <string_view>
#include <vector>

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class CodeBlanker;

// The keys an UnbundledProcedureStep tries. Every key of the two groups names a trigger table with
// the trigger item "OPCS"; the treatment key names one with the trigger item "TRETSPEF".
struct UnbundledKeys {
  std::vector<std::string> firstGroup;   // "UZ05"/"UZ06" outcomes record an error
  std::string treatmentKey;              // "": no treatment specialty check
  std::vector<std::string> secondGroup;  // outcomes record no error

  // "Uassess", "UChem1", "UChem2", "UDrugs", "URad" | "UNPCC" | "URadiot1", "URadiot2", "Urehab",
  // "URenal".
  static UnbundledKeys AdmittedCare();
  // The same nine keys in one first group; no treatment check.
  static UnbundledKeys Consultations();
};

// An unbundled TKB that carries a day count: `tkb`, "*" and the text of the record's `dayItem`,
// or "1" when that item is absent, empty or "0". Shared by the unbundled and SPC steps.
std::string CountedTkb(const std::string& tkb, const Episode& record, ItemId dayItem);

class UnbundledProcedureStep {
 public:
  UnbundledProcedureStep() = default;
  UnbundledProcedureStep(const UnbundledProcedureStep&) = delete;
  UnbundledProcedureStep& operator=(const UnbundledProcedureStep&) = delete;

  // False, leaving the step unbound, when a key of either group or its trigger item "OPCS" is
  // absent from the store, or when the treatment key is present without its trigger item
  // "TRETSPEF" (an absent treatment key only means there is no treatment check).
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                  const CodeBlanker& blanker,
                  const UnbundledKeys& keys = UnbundledKeys::AdmittedCare());
  void Unbind();

  // False when the step is unbound or any outcome was "UZ01Z" (which is still appended);
  // true otherwise. Creates "Procedure" empty when absent, sets "GateTriggerField" to "Procedure"
  // and "GateTriggerPos" to the position of each non-blank procedure tried, and appends a
  // triggering code that contains "+" to "ProcedureOld". A "Urehab" outcome carries the day
  // count "*" + "REHABILITATIONDAYS" ("*1" when that is absent, empty or "0").
  bool Run(Episode& record) const;

 private:
  struct Key {
    TriggerLookup triggers;
    bool countsRehabilitationDays = false;
  };

  bool BindTreatmentKey(const RuleEngine& engine, const ReferenceDataStore& store,
                        const std::string& treatmentKey);

  // Tries `code` (at `position`) under each key of `group` until one gives an entry; applies it.
  // False when the entry's result was "UZ01Z".
  bool TryGroup(const std::vector<Key>& group, bool recordErrors, int position, Episode& record,
                TextList& procedures) const;
  // False when the treatment specialty's entry was "UZ01Z".
  bool CheckTreatment(Episode& record) const;

  std::vector<Key> firstGroup_;
  TriggerLookup treatmentTriggers_;  // unbound: no treatment check
  std::vector<Key> secondGroup_;
  const CodeBlanker* blanker_ = nullptr;  // null while the step is unbound
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_UNBUNDLED_STEP_H_
