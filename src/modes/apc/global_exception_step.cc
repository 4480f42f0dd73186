#include "modes/apc/global_exception_step.h"

#include "records/grouping_error.h"
#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {

bool GlobalExceptionStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store) {
  engine_ = engine;
  fixedTrigger_ = FindGroups(store.FindTriggerTable("Core5", "Default"), "0");
  return engine_ != nullptr && fixedTrigger_ != nullptr;
}

bool GlobalExceptionStep::Run(Episode& record) const {
  if (engine_ == nullptr || fixedTrigger_ == nullptr) return false;
  TriggerMatch match;
  if (!engine_->FindTrigger(record, fixedTrigger_, false, &match)) return true;
  const std::string& result = match.entry->result;
  if (!result.empty() && result[0] == 'U') {
    record.AddError(GroupingError("EPISODE", "Global exception grouped to chaper U"));
  }
  record.SetField(ItemId::kExceptTKB, result);
  return true;
}

}  // namespace tkb
