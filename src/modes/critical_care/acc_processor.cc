#include "modes/critical_care/acc_processor.h"

namespace tkb {

bool ACCProcessor::Initialise(const ReferenceDataStore&) { return false; }

bool ACCProcessor::Process(Spell&) { return false; }

}  // namespace tkb
