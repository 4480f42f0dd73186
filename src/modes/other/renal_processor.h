// RenalProcessor is the "NRD" grouping mode: a renal record is grouped through the trigger table
// of its "RenalMod" value, and a match may instead declare it a renal error ("UZ14").
//
// The mode keeps references as the steps do (rules/trigger_lookup.h). Until an initialisation
// succeeds (or after one fails) Process reports the mode as not initialised and returns false.
#ifndef TKBGROUP_MODES_OTHER_RENAL_PROCESSOR_H_
#define TKBGROUP_MODES_OTHER_RENAL_PROCESSOR_H_

#include <memory>

#include "plugin/mode_processor.h"
#include "rules/rule_engine.h"
#include "rules/trigger_lookup.h"
#include "validation/episode_validator.h"

namespace tkb {

class RenalProcessor : public ModeProcessorBase {
 public:
  RenalProcessor() = default;

  const char* Name() const override { return "NRD"; }
  const char* Description() const override { return "National Renal Dataset (NRD)"; }
  // False when the rule engine's lists or the ("Renal", "RenalMod") table are missing.
  bool Initialise(const ReferenceDataStore& store) override;
  // False only when the mode is not initialised (a "PLUGIN" error says so).
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }

 private:
  // True when the record was grouped.
  bool GroupRecord(Episode& record) const;

  TriggerLookup modalityTriggers_;
  std::unique_ptr<EpisodeValidator> validator_;
  RuleEngine engine_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_RENAL_PROCESSOR_H_
