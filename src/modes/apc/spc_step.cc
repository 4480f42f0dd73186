#include "modes/apc/spc_step.h"

#include "modes/apc/unbundled_step.h"
#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {

namespace {

// An SPC entry with this result stands for "no unbundled group".
constexpr const char* kNoGroup = "UZ99";
// The trigger value of the fallback table.
const std::string kFallbackValue = "SPC3";

}  // namespace

SpcKeys SpcKeys::AdmittedCare() { return SpcKeys{"USPC1", "USPC3"}; }

SpcKeys SpcKeys::Consultations() { return SpcKeys{"USPC2", ""}; }

bool SpcStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store,
                         const SpcKeys& keys) {
  engine_ = nullptr;
  triggers_ = nullptr;
  fallbackTriggers_ = nullptr;
  if (engine == nullptr) return false;
  const TriggerTable* triggers = store.FindTriggerTable(keys.key, ItemId::kTRETSPEF);
  if (triggers == nullptr) return false;
  const TriggerTable* fallback = nullptr;
  if (!keys.fallbackKey.empty()) {
    fallback = store.FindTriggerTable(keys.fallbackKey, "SPC");
    if (fallback == nullptr) return false;
  }
  engine_ = engine;
  triggers_ = triggers;
  fallbackTriggers_ = fallback;
  return true;
}

bool SpcStep::Run(Episode& record) const {
  if (engine_ == nullptr || triggers_ == nullptr) return false;
  TriggerMatch match;
  if (engine_->FindTrigger(record, FindGroups(triggers_, record.Field(ItemId::kTRETSPEF)), false,
                           &match)) {
    // A treatment specialty that says "no group" also rules out the fallback.
    if (match.entry->result != kNoGroup) {
      record.ArrayField(ItemId::kUnbundledTKB)
          .push_back(CountedTkb(match.entry->result, record, ItemId::kSPCDAYS));
    }
    return true;
  }
  if (fallbackTriggers_ != nullptr &&
      engine_->FindTrigger(record, FindGroups(fallbackTriggers_, kFallbackValue), false, &match) &&
      match.entry->result != kNoGroup) {
    record.ArrayField(ItemId::kUnbundledTKB)
        .push_back(CountedTkb(match.entry->result, record, ItemId::kSPCDAYS));
  }
  return true;
}

}  // namespace tkb
