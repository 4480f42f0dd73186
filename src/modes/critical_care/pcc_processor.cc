#include "modes/critical_care/pcc_processor.h"

namespace tkb {

bool PCCProcessor::Initialise(const ReferenceDataStore&) { return false; }

bool PCCProcessor::Process(Spell&) { return false; }

}  // namespace tkb
