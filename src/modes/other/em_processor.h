// EMProcessor is the "EM" grouping mode: each attendance is grouped from the pairs of its
// investigation and treatment codes, the lowest TKB over all matching pairs winning, and its
// patient group may then replace that TKB. Everything clinical is reference data.
//
// The mode keeps references as the steps do (rules/trigger_lookup.h). Until an initialisation
// succeeds (or after one fails) Process marks every episode ungroupable ("UZ01Z") without reading
// any table.
#ifndef TKBGROUP_MODES_OTHER_EM_PROCESSOR_H_
#define TKBGROUP_MODES_OTHER_EM_PROCESSOR_H_

#include <memory>
#include <string>

#include "plugin/mode_processor.h"
#include "rules/rule_engine.h"
#include "rules/trigger_lookup.h"
#include "validation/episode_validator.h"

namespace tkb {

class EMProcessor : public ModeProcessorBase {
 public:
  EMProcessor() = default;

  const char* Name() const override { return "EM"; }
  const char* Description() const override { return "Emergency Medicine (EM)"; }
  // False when the "EM" trigger tables or the rule engine's lists are missing.
  bool Initialise(const ReferenceDataStore& store) override;
  // Always true: every problem of an episode ends as its errors and "UZ01Z".
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }

 private:
  // Replaces a grouped TKB by the one the episode's patient group leads to, if any.
  class PatientGroupStep {
   public:
    // False, leaving the step unbound, when the ("EM", "AEPatGroup") table is missing.
    bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store);
    void Unbind() { triggers_.Unbind(); }
    void Run(Episode& episode) const;

   private:
    TriggerLookup triggers_;
  };

  bool Ready() const { return combinationTriggers_.bound() && validator_ != nullptr; }
  // True when the episode was grouped.
  bool GroupEpisode(Episode& episode);
  void SearchCombinations(Episode& episode);
  void SearchLongLists(Episode& episode, const TextList& investigations,
                       const TextList& treatments);
  // key_ = the combination key of the pair.
  void SetKey(const std::string& investigation, const std::string& treatment);
  // Looks key_ up and lowers "TKB" to its match; true when "TKB" changed.
  bool TryKey(Episode& episode);

  // Up to this many pairs are simply all tried.
  static constexpr size_t kPlainSearchPairs = 4096;

  TriggerLookup combinationTriggers_;
  std::unique_ptr<EpisodeValidator> validator_;
  RuleEngine engine_;
  PatientGroupStep patientGroup_;
  std::string key_;  // the combination key being looked up; kept to reuse its storage
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_EM_PROCESSOR_H_
