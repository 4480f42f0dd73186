#include "modes/other/em_processor.h"

namespace tkb {

bool EMProcessor::Initialise(const ReferenceDataStore&) { return false; }

bool EMProcessor::Process(Spell&) { return false; }

}  // namespace tkb
