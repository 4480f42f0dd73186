// The steps that the adult, paediatric and neonatal critical care modes share on one episode:
// the date checks of "CCDate" and "DISDATE", the trigger search that every critical care lookup
// makes, and the final verdict that marks an episode grouped or ungroupable.
//
// All functions work on the episode they are given and keep nothing; pointers they return point
// into the reference data store and stay valid until its next reload.
#ifndef TKBGROUP_MODES_CRITICAL_CARE_CRITICAL_CARE_STEPS_H_
#define TKBGROUP_MODES_CRITICAL_CARE_CRITICAL_CARE_STEPS_H_

#include <string>
#include <string_view>

#include "records/episode.h"
#include "rules/trigger_lookup.h"

namespace tkb {

extern const char kUngroupableTkb[];  // "UZ01Z"

// True for an eight-character "YYYYMMDD" text whose parts read as numbers (leading white space
// and trailing characters within a part tolerated, as for DaysBetween) and form a valid
// Gregorian date of the years 1583 to 4999.
bool IsValidDateText(std::string_view text);

// Tests "CCDate" and then "DISDATE": an absent or empty date records an "is blank" error, one
// that is not a valid date an "is invalid" error carrying the text. Neither item is created.
// False when an error was recorded.
bool CheckEpisodeDates(Episode& episode);

// Searches the groups of `value` in `triggers` in DGVP mode, as every critical care lookup does.
// The matched entry, or null when the value has no groups or none matches; an unbound lookup
// matches nothing.
const TriggerEntry* FindCriticalCareMatch(const TriggerLookup& triggers, Episode& episode,
                                          const std::string& value);

// An episode without errors is grouped: its `success` becomes true, whether or not it has a
// TKB. One with errors is ungroupable: "TKB" becomes "UZ01Z" and `success` stays false.
// True when the episode was grouped.
bool FinishEpisode(Episode& episode);

}  // namespace tkb

#endif  // TKBGROUP_MODES_CRITICAL_CARE_CRITICAL_CARE_STEPS_H_
