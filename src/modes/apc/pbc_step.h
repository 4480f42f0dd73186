// PbcStep derives "PBC" for a record from its primary diagnosis, looked up among the "PBC1"/"ICD"
// triggers: "PBC" followed by the result of the first entry whose rules hold for the record, or
// "PBC02U1" when there is no primary diagnosis, no trigger for it, or no entry whose rules hold.
// An existing "PBC" is never replaced.
//
// Admitted care runs two of these: one on every episode, reading the first element of
// "Diagnosis", and one on the merged record of a spell of several episodes, reading "PDiag" (which
// the spell builder fills from the reporting episode).
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds Run writes "PBC02U1" and gives false.
#ifndef TKBGROUP_MODES_APC_PBC_STEP_H_
#define TKBGROUP_MODES_APC_PBC_STEP_H_

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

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

  // False when `engine` is null or the store has no "PBC1"/"ICD" trigger table; the step is then
  // left uninitialised (earlier references are dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store);

  // True when a primary diagnosis was looked up (whether or not it gave a PBC); false when the
  // step is not initialised or the record has no primary diagnosis. Creates the item it reads
  // ("Diagnosis" or "PDiag") empty when absent.
  bool Run(Episode& record) const;

  Source source() const { return source_; }

 private:
  Source source_;
  const RuleEngine* engine_ = nullptr;
  TriggerTableRef triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_PBC_STEP_H_
