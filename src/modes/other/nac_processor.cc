#include "modes/other/nac_processor.h"

namespace tkb {

bool NACProcessor::Initialise(const ReferenceDataStore&) { return false; }

bool NACProcessor::Process(Spell&) { return false; }

}  // namespace tkb
