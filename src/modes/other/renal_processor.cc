#include "modes/other/renal_processor.h"

namespace tkb {

bool RenalProcessor::Initialise(const ReferenceDataStore&) { return false; }

bool RenalProcessor::Process(Spell&) { return false; }

}  // namespace tkb
