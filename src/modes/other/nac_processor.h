// NACProcessor: the "NAC" grouping mode, non-admitted consultations. A spell holds one
// consultation (one episode). Each consultation is validated, its procedure combinations are
// applied, the unbundled and SPC steps add unbundled TKBs, the procedure step proposes "ProcTKB",
// the consultation step settles "TKB" and "GroupingMethodFlag", and the alternative-TKB step
// finds "ALT_TKB" from the main specialty. The unbundled, SPC and procedure steps are the ones
// admitted care uses, configured with this mode's keys.
//
// The steps keep references as rules/trigger_lookup.h says; a failed Initialise leaves the step
// that failed and every later one unbound (they then do nothing, and the unbundled step's false
// result groups every consultation "UZ01Z"). Process is false only when Initialise never ran.
#ifndef TKBGROUP_MODES_OTHER_NAC_PROCESSOR_H_
#define TKBGROUP_MODES_OTHER_NAC_PROCESSOR_H_

#include <memory>

#include "modes/apc/procedure_step.h"
#include "modes/apc/spc_step.h"
#include "modes/apc/unbundled_step.h"
#include "modes/other/alternative_tkb_step.h"
#include "modes/other/consultation_step.h"
#include "plugin/mode_processor.h"
#include "rules/code_delete_logic.h"
#include "rules/rule_engine.h"
#include "validation/episode_validator.h"

namespace tkb {

class NACProcessor : public ModeProcessorBase {
 public:
  NACProcessor() = default;

  const char* Name() const override { return "NAC"; }
  const char* Description() const override { return "Non-Admitted Consultations (NAC)"; }
  bool Initialise(const ReferenceDataStore& store) override;
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }

 private:
  // Validates, groups and finishes one consultation; false when it is not grouped.
  bool ProcessEpisode(Episode& episode) const;
  // Checks the consultation's items; upper-cases its procedure codes first.
  bool Validate(Episode& episode) const;

  std::unique_ptr<EpisodeValidator> validator_;
  RuleEngine engine_;
  CodeBlanker blanker_;
  CodeDeleteLogic codeDeleteLogic_;
  UnbundledProcedureStep unbundled_;
  SpcStep spc_;
  ProcedureStep procedure_;
  ConsultationStep consultation_;
  AlternativeTkbStep alternativeTkb_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_NAC_PROCESSOR_H_
