#include "modes/apc/spc_step.h"

#include "modes/apc/unbundled_step.h"

namespace tkb {

namespace {

// An SPC entry with this result stands for "no unbundled group".
constexpr const char* kNoGroup = "UZ99";
// The trigger value of the fallback table.
const std::string kFallbackValue = "SPC3";

}  // namespace

SpcKeys SpcKeys::AdmittedCare() { return SpcKeys{"USPC1", "USPC3"}; }

SpcKeys SpcKeys::Consultations() { return SpcKeys{"USPC2", ""}; }

bool SpcStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                         const SpcKeys& keys) {
  return BindInFull(*this, [&] {
    return triggers_.Bind(engine, store, keys.key, ItemId::kTRETSPEF) &&
           (keys.fallbackKey.empty() ||
            fallbackTriggers_.Bind(engine, store, keys.fallbackKey, "SPC"));
  });
}

void SpcStep::Unbind() {
  triggers_.Unbind();
  fallbackTriggers_.Unbind();
}

bool SpcStep::Run(Episode& record) const {
  if (!triggers_.bound()) return false;
  TriggerMatch match;
  if (triggers_.Find(record, record.Field(ItemId::kTRETSPEF), &match)) {
    // A treatment specialty that says "no group" also rules out the fallback.
    if (match.entry->result != kNoGroup) {
      record.ArrayField(ItemId::kUnbundledTKB)
          .push_back(CountedTkb(match.entry->result, record, ItemId::kSPCDAYS));
    }
    return true;
  }
  if (fallbackTriggers_.Find(record, kFallbackValue, &match) && match.entry->result != kNoGroup) {
    record.ArrayField(ItemId::kUnbundledTKB)
        .push_back(CountedTkb(match.entry->result, record, ItemId::kSPCDAYS));
  }
  return true;
}

}  // namespace tkb
