// NCCProcessor is the "NCC" grouping mode: a spell is a run of neonatal critical care days, each
// an episode dated by "CCDate" and carrying its "CCAC" activity codes. Every episode has its
// weight banded ("PerWtBand"), is checked, gains the activity codes its gestation, age, weight
// and discharge imply, and is grouped by its dominant activity code. Episodes are independent:
// nothing is carried from one to the next, and an episode in error does not fail the spell.
//
// The mode keeps references as its steps do (rules/trigger_lookup.h). Without a successful
// initialisation no episode is grouped by its codes; nothing that was not set is ever used.
#ifndef TKBGROUP_MODES_CRITICAL_CARE_NCC_PROCESSOR_H_
#define TKBGROUP_MODES_CRITICAL_CARE_NCC_PROCESSOR_H_

#include <memory>

#include "modes/critical_care/dominant_code_step.h"
#include "plugin/mode_processor.h"
#include "rules/rule_engine.h"
#include "validation/episode_validator.h"

namespace tkb {

class NCCProcessor : public ModeProcessorBase {
 public:
  NCCProcessor();

  const char* Name() const override { return "NCC"; }
  const char* Description() const override { return "Neonatal Critical Care (NCC)"; }
  // False when the rule engine's lists, "NCCHier" or the ("NCC1", "CCAC") table are missing;
  // the validator is built even then.
  bool Initialise(const ReferenceDataStore& store) override;
  // Always true.
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 250; }
  bool HideSpellOutput() const override { return true; }

 private:
  // False when the dates or the validator found an error.
  bool ValidateEpisode(Episode& episode) const;
  void GroupByDominantCode(Episode& episode) const;

  std::unique_ptr<EpisodeValidator> validator_;
  RuleEngine engine_;
  DominantCodeStep dominantCode_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_CRITICAL_CARE_NCC_PROCESSOR_H_
