// RenalProcessor: the "NRD" grouping mode. (Placeholder until the mode is built: it initialises
// as not ready and groups nothing.)
#ifndef TKBGROUP_MODES_OTHER_RENAL_PROCESSOR_H_
#define TKBGROUP_MODES_OTHER_RENAL_PROCESSOR_H_

#include "plugin/mode_processor.h"

namespace tkb {

class RenalProcessor : public ModeProcessorBase {
 public:
  // False until the mode is built; the preparation registers only built modes.
  static constexpr bool kBuilt = false;

  const char* Name() const override { return "NRD"; }
  const char* Description() const override { return "National Renal Dataset (NRD)"; }
  bool Initialise(const ReferenceDataStore& store) override;
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 1; }
  bool HideSpellOutput() const override { return true; }
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_OTHER_RENAL_PROCESSOR_H_
