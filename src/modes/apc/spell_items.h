// The spell-level items of admitted care that are not built by a step of their own: the items a
// one-episode spell carries on its episode, the "SpellSSC" and "BP" of a grouped spell, and the
// age and admission types of the record that reports a spell.
//
// Each works on one record in place; the BpStep passed in must be bound (an unbound
// one adds no "BP").
#ifndef TKBGROUP_MODES_APC_SPELL_ITEMS_H_
#define TKBGROUP_MODES_APC_SPELL_ITEMS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "records/episode.h"

namespace tkb {

class BpStep;

// The length reported for a record of adjusted length `length`: its decimal text, except that a
// record of no length whose patient classification is "1" (an ordinary admission) counts one day.
std::string ReportingLength(int64_t length, std::string_view classpat);

// On the episode of a one-episode spell, after it was grouped: "EpiCount" "1" (an existing value
// stays), "CRITICALCAREDAYS" "0" when it is empty or absent, "PDiag" and "SDiag" from the first
// two diagnoses (existing values stay), "SpellSSC" and "BP" as DeriveSscAndBp does, and copies of
// "CLASSPAT", "Age", "ReportingEpiDur" and "EpiDurValue" as "PSSCLASSPAT", "PSSAge",
// "SpellReportingEpiDur" and "SpellEpiDurValue" (an absent source is created empty).
void SetOneEpisodeSpellItems(Episode& episode, const BpStep& bpStep);

// Unless the record's "TKB" is "UZ01Z": "SpellSSC" becomes a copy of "SSC" (both created empty
// when absent) and the BP step runs on the procedures as received.
void DeriveSscAndBp(Episode& record, const BpStep& bpStep);

// "AgeType" from "PSSAge" ("Child" below 19, "Adult" otherwise, "" when it does not read as a
// number; untouched when "PSSAge" is empty or absent), then, when "PSSCLASSPAT" and "ADMIMETH" are
// both non-empty, "AdmiType" ("NON" for a non-elective admission method, else "ELE", "DAY" or
// "REG" by the patient classification; untouched for another classification) and "AdmiTypeNE"
// ("EMR" for an emergency ordinary admission, else "").
void SetAgeAndAdmissionTypes(Episode& record);

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_SPELL_ITEMS_H_
