// PCCProcessor is the "PCC" grouping mode: a spell is a run of paediatric critical care days,
// each an episode dated by "CCDate" and carrying its "CCAC" activity codes. Every episode is
// grouped by its dominant activity code, and its TKB refined by the TKB's first four characters.
// Across the spell, the code "13" counts on at most seven episodes, and a run of more than 90
// consecutive "XB06Z" episodes dominated by "52" or "53" regroups those codes as "57" or "58".
//
// The mode keeps references as its steps do (rules/trigger_lookup.h). Without a successful
// initialisation no episode is grouped by its codes; nothing that was not set is ever used. The
// spell counters live for one Process call only.
#ifndef TKBGROUP_MODES_CRITICAL_CARE_PCC_PROCESSOR_H_
#define TKBGROUP_MODES_CRITICAL_CARE_PCC_PROCESSOR_H_

#include <cstdint>
#include <memory>

#include "modes/critical_care/dominant_code_step.h"
#include "plugin/mode_processor.h"
#include "rules/rule_engine.h"
#include "rules/trigger_lookup.h"
#include "validation/episode_validator.h"

namespace tkb {

class PCCProcessor : public ModeProcessorBase {
 public:
  PCCProcessor();

  const char* Name() const override { return "PCC"; }
  const char* Description() const override { return "Paediatric Critical Care (PCC)"; }
  // False when the rule engine's lists, "PCCHier", or the ("PCC1", "CCAC") or ("PCC2", "TKB6")
  // tables are missing; the validator is built even then.
  bool Initialise(const ReferenceDataStore& store) override;
  // Always true.
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 87; }
  bool HideSpellOutput() const override { return true; }

 private:
  // A spell's running counts, carried from one episode to the next.
  struct SpellCounters {
    int32_t episodesWith13 = 0;
    int64_t run52 = 0;
    int64_t run53 = 0;
  };

  bool GroupingReady() const { return dominantCode_.bound() && refinements_.bound(); }
  // True when the episode was grouped.
  bool GroupEpisode(Episode& episode, SpellCounters& counters) const;
  // False when the dates or the validator found an error.
  bool ValidateEpisode(Episode& episode) const;
  void GroupByDominantCode(Episode& episode, SpellCounters& counters) const;
  void GroupAndRefine(Episode& episode, int32_t position) const;
  // Counts `code` runs in *run and, once a run is long, regroups the episode with every `code`
  // of "CCAC" replaced by `replacement`.
  void FollowLongRun(Episode& episode, const char* code, const char* replacement,
                     int64_t* run) const;

  std::unique_ptr<EpisodeValidator> validator_;
  RuleEngine engine_;
  DominantCodeStep dominantCode_;
  // The ("PCC2", "TKB6") table; unbound until an initialisation succeeds.
  TriggerLookup refinements_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_CRITICAL_CARE_PCC_PROCESSOR_H_
