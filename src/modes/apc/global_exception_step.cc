#include "modes/apc/global_exception_step.h"

#include "records/grouping_error.h"

namespace tkb {

bool GlobalExceptionStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return fixedTrigger_.BindValue(engine, store, "Core5", "Default", "0");
}

bool GlobalExceptionStep::Run(Episode& record) const {
  if (!fixedTrigger_.bound()) return false;
  TriggerMatch match;
  if (!fixedTrigger_.Find(record, &match)) return true;
  const std::string& result = match.entry->result;
  if (IsChapterU(result)) {
    record.AddError(GroupingError("EPISODE", "Global exception grouped to chaper U"));
  }
  record.SetField(ItemId::kExceptTKB, result);
  return true;
}

}  // namespace tkb
