// PbcStep derives "PBC" for a record from its primary diagnosis, looked up among the "PBC1"/"ICD"
// triggers: "PBC" followed by the result of the first entry whose rules hold for the record, or
// "PBC02U1" when there is no primary diagnosis, no trigger for it, or no entry whose rules hold.
// An existing "PBC" is never replaced.
//
// Admitted care runs two of these: one on every episode, reading the first element of
// "Diagnosis", and one on the merged record of a spell of several episodes, reading "PDiag" (which
// the spell builder fills from the reporting episode).
//
// What it keeps is as rules/trigger_lookup.h says; unbound, Run writes "PBC02U1" and gives false.
#ifndef TKBGROUP_MODES_APC_PBC_STEP_H_
#define TKBGROUP_MODES_APC_PBC_STEP_H_

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class PbcStep {
 public:
  // Where the primary diagnosis is read from.
  enum class Source {
    kFirstDiagnosis,  // the first element of "Diagnosis" (an episode)
    kPDiag,           // the item "PDiag" (a merged spell)
  };

  explicit PbcStep(Source source) : source_(source) {}
  PbcStep(const PbcStep&) = delete;
  PbcStep& operator=(const PbcStep&) = delete;

  // False, leaving the step unbound, when the store has no "PBC1"/"ICD" trigger table.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
  void Unbind() { triggers_.Unbind(); }

  // True when a primary diagnosis was looked up (whether or not it gave a PBC); false when the
  // step is unbound or the record has no primary diagnosis. Creates the item it reads
  // ("Diagnosis" or "PDiag") empty when absent.
  bool Run(Episode& record) const;

  Source source() const { return source_; }

 private:
  Source source_;
  TriggerLookup triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_PBC_STEP_H_
