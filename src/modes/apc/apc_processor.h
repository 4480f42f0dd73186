// APCProcessor: the "APC" grouping mode. (Placeholder until the mode is built: it initialises
// as not ready and groups nothing.)
#ifndef TKBGROUP_MODES_APC_APC_PROCESSOR_H_
#define TKBGROUP_MODES_APC_APC_PROCESSOR_H_

#include "plugin/mode_processor.h"

namespace tkb {

class APCProcessor : public ModeProcessorBase {
 public:
  // False until the mode is built; the preparation registers only built modes.
  static constexpr bool kBuilt = false;

  const char* Name() const override { return "APC"; }
  const char* Description() const override { return "Admitted Patient Care (APC)"; }
  bool Initialise(const ReferenceDataStore& store) override;
  bool Process(Spell& spell) override;
  int MaxEpisodes() const override { return 87; }
  bool HideSpellOutput() const override { return false; }
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_APC_PROCESSOR_H_
