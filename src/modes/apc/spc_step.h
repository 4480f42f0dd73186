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
// What it keeps is as rules/trigger_lookup.h says; unbound, Run does nothing and gives false.
#ifndef TKBGROUP_MODES_APC_SPC_STEP_H_
#define TKBGROUP_MODES_APC_SPC_STEP_H_

#include <string>

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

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

  // False, leaving the step unbound, when a configured table is absent from the store.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                  const SpcKeys& keys = SpcKeys::AdmittedCare());
  void Unbind();

  // False only when the step is unbound. Creates "TRETSPEF" empty when absent.
  bool Run(Episode& record) const;

 private:
  TriggerLookup triggers_;
  TriggerLookup fallbackTriggers_;  // unbound when no fallback is configured
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_SPC_STEP_H_
