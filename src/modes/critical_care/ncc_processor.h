// NCCProcessor: the "NCC" grouping mode. (Placeholder until the mode is built: it initialises
// as not ready and groups nothing.)
#ifndef TKBGROUP_MODES_CRITICAL_CARE_NCC_PROCESSOR_H_
#define TKBGROUP_MODES_CRITICAL_CARE_NCC_PROCESSOR_H_

#include "plugin/mode_processor.h"

namespace tkb {

class NCCProcessor : public ModeProcessorBase {
 public:
  // False until the mode is built; the preparation registers only built modes.
  static constexpr bool kBuilt = false;

  const char* Name() const override { return "NCC"; }
  const char* Description() const override { return "Neonatal Critical Care (NCC)"; }
  bool Initialise(const ReferenceDataStore& store) override;
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 250; }
  bool HideSpellOutput() const override { return true; }
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_CRITICAL_CARE_NCC_PROCESSOR_H_
