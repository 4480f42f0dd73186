// SpcStep appends one unbundled TKB for a record's SPC days to its list "UnbundledTKB": the TKB
// that its treatment specialty ("TRETSPEF") triggers under the configured key, or, failing that
// and where a fallback key is configured, the TKB that the fixed trigger value "SPC3" triggers
// under the fallback key (trigger item "SPC"). The TKB is written with the day count, "*" and the
// text of "SPCDAYS" ("*1" when that is absent, empty or "0"). The result "UZ99" adds nothing; a
// "UZ99" from the treatment specialty also means the fallback is not tried.
//
// Admitted care uses the key "USPC1" with the fallback "USPC3"; consultations use "USPC2" with
// no fallback (SpcKeys).
//
// The step keeps pointers to the engine and into the store given to Initialise; the caller must
// initialise it again after every store reload and keep the engine alive as long as the step is
// used. Until an Initialise succeeds Run does nothing and gives false.
#ifndef TKBGROUP_MODES_APC_SPC_STEP_H_
#define TKBGROUP_MODES_APC_SPC_STEP_H_

#include <string>

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;
class RuleEngine;

// The trigger tables an SpcStep uses: `key` with the trigger item "TRETSPEF" and, unless
// `fallbackKey` is "", `fallbackKey` with the trigger item "SPC".
struct SpcKeys {
  std::string key;
  std::string fallbackKey;

  static SpcKeys AdmittedCare();   // "USPC1", fallback "USPC3"
  static SpcKeys Consultations();  // "USPC2", no fallback
};

class SpcStep {
 public:
  SpcStep() = default;
  SpcStep(const SpcStep&) = delete;
  SpcStep& operator=(const SpcStep&) = delete;

  // False when `engine` is null or a configured table is absent from the store; the step is then
  // left uninitialised (earlier references are dropped).
  bool Initialise(const RuleEngine* engine, const ReferenceDataStore& store,
                  const SpcKeys& keys = SpcKeys::AdmittedCare());

  // False only when the step is not initialised. Creates "TRETSPEF" empty when absent.
  bool Run(Episode& record) const;

 private:
  const RuleEngine* engine_ = nullptr;
  TriggerTableRef triggers_;
  TriggerTableRef fallbackTriggers_;  // null when no fallback is configured
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_SPC_STEP_H_
