// The request of one spell of each mode; request_generator.cc numbers and collects them.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_MODE_REQUESTS_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_MODE_REQUESTS_H_

#include <string>

#include "code_sets.h"
#include "random.h"

namespace tkbtool {

std::string AdmittedCareRequest(const std::string& spellId, const CodeSets& codes, Random& random);
std::string AdultCriticalCareRequest(const std::string& spellId, const CodeSets& codes,
                                     Random& random);
std::string PaediatricCriticalCareRequest(const std::string& spellId, const CodeSets& codes,
                                          Random& random);
std::string NeonatalCriticalCareRequest(const std::string& spellId, const CodeSets& codes,
                                        Random& random);
std::string ConsultationRequest(const std::string& spellId, const CodeSets& codes, Random& random);
std::string EmergencyRequest(const std::string& spellId, const CodeSets& codes, Random& random);
std::string RenalRequest(const std::string& spellId, const CodeSets& codes, Random& random);

// Shared by the request builders: a code as an extract may carry it. Now and then lower-cased
// (which the modes repair) or replaced by a code that no list holds (which they report).
std::string AsRecorded(const std::string& code, Random& random);

// A patient's age in years, distributed roughly as hospital activity is.
int PatientAge(Random& random);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_MODE_REQUESTS_H_
