#include "modes/critical_care/dominant_code_step.h"

#include "modes/critical_care/critical_care_steps.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

constexpr ItemId kDominantCodeItem = ItemId::kDomCC;
constexpr ItemId kGatePositionItem = ItemId::kGateTriggerPos;
constexpr ItemId kGateFieldItem = ItemId::kGateTriggerField;

}  // namespace

bool DominantCodeStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                                  const std::string& hierarchyList, const std::string& triggerKey) {
  return BindInFull(*this, [&] {
    hierarchy_ = store.FindList(hierarchyList);
    return hierarchy_ != nullptr && triggers_.Bind(engine, store, triggerKey, ItemId::kCCAC);
  });
}

void DominantCodeStep::Unbind() {
  hierarchy_ = nullptr;
  triggers_.Unbind();
}

int32_t DominantCodeStep::Select(Episode& episode) const {
  const TextList* codes = episode.FindArrayField(ItemId::kCCAC);
  if (codes == nullptr) return -1;
  int32_t best = rankFloor_;
  int32_t bestPosition = -1;
  int32_t position = 0;
  for (const std::string& code : *codes) {
    const int32_t* rank = FindValue(hierarchy_, code);
    if (rank != nullptr && *rank > best) {
      best = *rank;
      bestPosition = position;
    }
    ++position;
  }
  if (bestPosition >= 0) episode.SetField(kDominantCodeItem, (*codes)[bestPosition]);
  return bestPosition;
}

const TriggerEntry* DominantCodeStep::Group(Episode& episode, int32_t position) const {
  const std::string& code = episode.Field(kDominantCodeItem);
  episode.SetField(kGatePositionItem, ToText(position));
  episode.SetField(kGateFieldItem, NameOf(gateField_));
  const TriggerEntry* entry = FindCriticalCareMatch(triggers_, episode, code);
  if (entry != nullptr) episode.SetField(ItemId::kTKB, entry->result);
  return entry;
}

}  // namespace tkb
