// Generates the six plaintext reference tables of a data set over which every grouping mode
// prepares: at scale 1, some 16,000 diagnosis and 11,000 procedure codes, hierarchies of that
// size, about 2,900 code lists and 7,000 rule lists, 15,000 diagnosis and 10,000 procedure
// triggers of one to four entries, and the unbundled, critical care, emergency and renal tables
// in proportion: over 20 MB of plaintext. The same options and code sets give the same bytes.
#ifndef TKBGROUP_TOOLS_TKB_SYNTH_REFERENCE_GENERATOR_H_
#define TKBGROUP_TOOLS_TKB_SYNTH_REFERENCE_GENERATOR_H_

#include "code_sets.h"
#include "plain_tables.h"
#include "random.h"

namespace tkbtool {

PlainTables GenerateReferenceData(const SynthOptions& options, const CodeSets& codes,
                                  Random* random);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_SYNTH_REFERENCE_GENERATOR_H_
