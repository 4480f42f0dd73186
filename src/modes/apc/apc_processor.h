// APCProcessor is the "APC" grouping mode (admitted patient care). Every episode of a spell is
// checked, its length is reduced by its critical care, rehabilitation and SPC days, and it runs
// through a fixed chain of steps that propose candidate TKBs (trauma, burns, procedure, global
// exception, diagnosis); one candidate becomes the episode's TKB with a grouping method flag. A
// spell of one episode is then reported through that episode; a spell of any other length is
// merged into the spell's own record, which runs through the same chain.
//
// The Processor owns one APCProcessor for the life of the process and calls Initialise at every
// preparation: the validators are rebuilt and every step is bound afresh (rules/trigger_lookup.h
// says what the steps keep). Process changes nothing in the processor.
#ifndef TKBGROUP_MODES_APC_APC_PROCESSOR_H_
#define TKBGROUP_MODES_APC_APC_PROCESSOR_H_

#include <memory>

#include "modes/apc/bp_step.h"
#include "modes/apc/burns_step.h"
#include "modes/apc/cc_list_step.h"
#include "modes/apc/diagnosis_step.h"
#include "modes/apc/global_exception_step.h"
#include "modes/apc/pbc_step.h"
#include "modes/apc/procedure_step.h"
#include "modes/apc/spc_step.h"
#include "modes/apc/spell_builder.h"
#include "modes/apc/spell_look_ahead.h"
#include "modes/apc/trauma_step.h"
#include "modes/apc/unbundled_step.h"
#include "plugin/mode_processor.h"
#include "rules/code_delete_logic.h"
#include "rules/rule_engine.h"
#include "validation/episode_validator.h"
#include "validation/spell_validator.h"

namespace tkb {

class APCProcessor : public ModeProcessorBase {
 public:
  APCProcessor() = default;

  const char* Name() const override { return "APC"; }
  const char* Description() const override { return "Admitted Patient Care (APC)"; }

  // False at the first step that misses its reference data; that step and the ones after it are
  // left unbound, and the field lists keep what an earlier successful call set.
  bool Initialise(const ReferenceDataStore& store) override;

  // Groups every episode and then the spell; always true. Safe on a processor whose Initialise
  // failed or never ran: its unbound steps do nothing (an episode without a validator or
  // with an unbound unbundled step ends "UZ01Z"). Lets through what rule evaluation throws
  // on a non-numeric "GateTriggerPos" supplied in the request; the dispatch contains it.
  bool Process(Spell& spell) override;

  int MaxEpisodes() const override { return 87; }
  bool HideSpellOutput() const override { return false; }

 private:
  void BuildValidators(const ReferenceDataStore& store);

  // The per-episode chain; true when the episode grouped successfully.
  bool GroupEpisode(Episode& episode) const;
  // The episode's own checks and the validator; false when any failed.
  bool CheckEpisode(Episode& episode) const;
  // The spell validator over `spell` and every episode's success.
  bool SpellValid(Spell& spell) const;
  void GroupOneEpisodeSpell(Spell& spell) const;
  void GroupMergedSpell(Spell& spell, bool allGrouped) const;

  SpellLookAhead lookAhead_;
  std::unique_ptr<EpisodeValidator> episodeValidator_;
  std::unique_ptr<SpellValidator> spellValidator_;
  RuleEngine engine_;
  CodeBlanker blanker_;
  CodeDeleteLogic codeDeleteLogic_;
  UnbundledProcedureStep unbundledStep_;
  SpcStep spcStep_;
  BurnsStep burnsStep_;
  TraumaStep traumaStep_;
  ProcedureStep procedureStep_;
  GlobalExceptionStep globalExceptionStep_;
  DiagnosisStep diagnosisStep_;
  PbcStep episodePbcStep_{PbcStep::Source::kFirstDiagnosis};
  SpellBuilder spellBuilder_;
  BpStep bpStep_;
  PbcStep spellPbcStep_{PbcStep::Source::kPDiag};
  CcListStep ccListStep_;  // stateless
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_APC_PROCESSOR_H_
