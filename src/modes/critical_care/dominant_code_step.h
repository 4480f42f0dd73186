// DominantCodeStep groups a critical care episode by the weightiest of its "CCAC" activity codes.
// Selection ranks the codes by a hierarchy value list of the store (the first listed wins a
// tie) and writes the winner as "DomCC"; grouping looks "DomCC" up in a trigger table, tells the
// rules where the code stands ("GateTriggerPos", "GateTriggerField") and sets "TKB" from the
// match. The paediatric and neonatal modes each own one, configured for their own lists.
//
// What it keeps is as rules/trigger_lookup.h says. Select and Group may be called only while
// bound() is true.
#ifndef TKBGROUP_MODES_CRITICAL_CARE_DOMINANT_CODE_STEP_H_
#define TKBGROUP_MODES_CRITICAL_CARE_DOMINANT_CODE_STEP_H_

#include <cstdint>
#include <string>

#include "records/episode.h"
#include "refdata/reference_data.h"
#include "rules/trigger_lookup.h"

namespace tkb {

class DominantCodeStep {
 public:
  // A code is chosen only when its rank is strictly above `rankFloor`. `gateField` is the item
  // whose name is written as "GateTriggerField".
  DominantCodeStep(int32_t rankFloor, ItemId gateField)
      : rankFloor_(rankFloor), gateField_(gateField) {}
  DominantCodeStep(const DominantCodeStep&) = delete;
  DominantCodeStep& operator=(const DominantCodeStep&) = delete;

  // Takes the value list `hierarchyList` and the trigger table (`triggerKey`, "CCAC"). False,
  // leaving the step unbound, when either is missing.
  bool Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                  const std::string& hierarchyList, const std::string& triggerKey);
  void Unbind();
  bool bound() const { return triggers_.bound(); }

  // Writes the dominant code as "DomCC" and returns its position in "CCAC"; -1 (and nothing
  // written) when no code ranks above the floor or the episode has no "CCAC".
  int32_t Select(Episode& episode) const;

  // Groups by "DomCC" as Select left it, `position` being the code's place in "CCAC". On a
  // match "TKB" becomes the entry's result and the entry is returned; otherwise null and "TKB"
  // is left as it was.
  const TriggerEntry* Group(Episode& episode, int32_t position) const;

 private:
  const int32_t rankFloor_;
  const ItemId gateField_;
  const ValueList* hierarchy_ = nullptr;
  TriggerLookup triggers_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_CRITICAL_CARE_DOMINANT_CODE_STEP_H_
