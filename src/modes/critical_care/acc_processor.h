// ACCProcessor is the "ACC" grouping mode: one adult critical care period per spell. It checks
// the period's unit function code and its ten day counts (four of them repaired to "0" when
// invalid), gathers the counts into "ACCDays" for the rules, finds the TKB through the trigger
// table of the unit function code, and derives the calendar day count "Calc_CC_Days" with the
// data-quality "Flag".
//
// The mode keeps references as its steps do (rules/trigger_lookup.h). The validator's verdict does
// not stop grouping. Without a successful initialisation the trigger lookup is skipped (and
// without any initialisation the validation too); nothing that was not set is ever used.
#ifndef TKBGROUP_MODES_CRITICAL_CARE_ACC_PROCESSOR_H_
#define TKBGROUP_MODES_CRITICAL_CARE_ACC_PROCESSOR_H_

#include <memory>

#include "plugin/mode_processor.h"
#include "rules/rule_engine.h"
#include "rules/trigger_lookup.h"
#include "validation/episode_validator.h"

namespace tkb {

class ACCProcessor : public ModeProcessorBase {
 public:
  ACCProcessor() = default;

  const char* Name() const override { return "ACC"; }
  const char* Description() const override { return "Adult Critical Care (ACC)"; }
  // False when the rule engine's lists or the ("ACC1", "ACC_CCUF") table are missing; the
  // validator is built even then.
  bool Initialise(const ReferenceDataStore& store) override;
  // Always true.
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }

 private:
  // True when the episode was grouped.
  bool GroupEpisode(Episode& episode) const;
  void FindUnitFunctionTkb(Episode& episode) const;

  std::unique_ptr<EpisodeValidator> validator_;
  RuleEngine engine_;
  // The trigger table of the unit function codes; unbound until an initialisation succeeds.
  TriggerLookup unitFunctionTriggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_CRITICAL_CARE_ACC_PROCESSOR_H_
