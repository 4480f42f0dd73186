#include "modes/apc/apc_processor.h"

namespace tkb {

bool APCProcessor::Initialise(const ReferenceDataStore&) { return false; }

bool APCProcessor::Process(Spell&) { return false; }

}  // namespace tkb
