#include "modes/critical_care/ncc_processor.h"

namespace tkb {

bool NCCProcessor::Initialise(const ReferenceDataStore&) { return false; }

bool NCCProcessor::Process(Spell&) { return false; }

}  // namespace tkb
