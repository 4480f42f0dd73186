// Generates grouping requests of realistic shape for each of the seven modes, drawn from the
// same code universe as the reference tables: admitted care spells of one to three episodes
// with up to twelve diagnoses and up to eight procedures with their approach and site codes;
// critical care periods and runs of daily episodes; consultations, attendances and renal
// records. A small share carries the faults real extracts carry (lower-case codes, codes not
// in their lists), so error paths are exercised at their real rate.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_REQUEST_GENERATOR_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_REQUEST_GENERATOR_H_

#include <string>
#include <vector>

#include "code_sets.h"
#include "random.h"

namespace tkbtool {

struct RequestMode {
  const char* group;     // the request's "Group"
  const char* fileName;  // the JSONL file of its requests
  int percentOfSpells;   // its count, as a share of the admitted care spells of the options
};

// The seven modes, admitted care first.
extern const RequestMode kRequestModes[7];

// `count` requests of `group` (one of kRequestModes), one compact JSON document each, with the
// spell identifiers "S0000001" onwards. An unknown group gives none.
std::vector<std::string> GenerateRequests(const std::string& group, int count,
                                          const CodeSets& codes, Random* random);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_REQUEST_GENERATOR_H_
