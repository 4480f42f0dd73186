#include "modes/apc/spell_look_ahead.h"

#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

bool IsIndexable(const std::string& code) {
  return !code.empty() && ShortTextIndex<bool>::IsIndexable(code);
}

void Prefetch(const void* address) { __builtin_prefetch(address); }

}  // namespace

bool SpellLookAhead::Initialise(const ReferenceDataStore& store) {
  Unbind();
  auto viewOf = [](const auto* list) {
    return list == nullptr ? decltype(list->IndexView())() : list->IndexView();
  };
  diagnosisTables_.triggers[0] = store.FindTriggerTable("Core1", "ICD");
  diagnosisTables_.triggers[1] = store.FindTriggerTable("PBC1", "ICD");
  diagnosisTables_.triggers[2] = store.FindTriggerTable("Core4", "ICD");
  diagnosisTables_.validation = viewOf(store.FindValidationList("ICD"));
  diagnosisTables_.hierarchy = viewOf(store.FindList("DiagHier"));
  procedureTables_.triggers[0] = store.FindTriggerTable("Core1", "OPCS");
  procedureTables_.triggers[1] = store.FindTriggerTable("Core4", "OPCS");
  procedureTables_.validation = viewOf(store.FindValidationList("OPCS"));
  procedureTables_.hierarchy = viewOf(store.FindList("ProcHier"));
  bound_ = true;
  return true;
}

void SpellLookAhead::Unbind() {
  bound_ = false;
  diagnosisTables_ = CodeTables();
  procedureTables_ = CodeTables();
}

size_t SpellLookAhead::BoundTables() const {
  size_t bound = 0;
  for (const CodeTables* tables : {&diagnosisTables_, &procedureTables_}) {
    for (const TriggerTableRef& triggers : tables->triggers) bound += triggers != nullptr;
    bound += tables->validation.valid() + tables->hierarchy.valid();
  }
  return bound;
}

size_t SpellLookAhead::CollectCodes(const Spell& spell, Code* codes) const {
  size_t count = 0;
  auto add = [&](const TextList* list, bool diagnosis) {
    if (list == nullptr) return;
    for (const std::string& code : *list) {
      if (count < kMaxCodes && IsIndexable(code)) codes[count++] = Code{&code, diagnosis};
    }
  };
  for (const Episode& episode : spell.episodes) {
    add(episode.FindArrayField(ItemId::kDiagnosis), true);
    add(episode.FindArrayField(ItemId::kProcedure), false);
  }
  return count;
}

// Each stage only reads what an earlier stage started to fetch, so the misses of one stage, over
// every code, are in flight together.
void SpellLookAhead::Run(const Spell& spell) const {
  if (!bound_) return;
  Code codes[kMaxCodes];
  const size_t count = CollectCodes(spell, codes);

  for (size_t i = 0; i < count; ++i) {
    const CodeTables& tables = TablesOf(codes[i]);
    const std::string& code = *codes[i].text;
    for (const TriggerTableRef& triggers : tables.triggers) triggers.Prefetch(code);
    if (tables.validation.valid()) tables.validation.Prefetch(code);
    if (tables.hierarchy.valid()) tables.hierarchy.Prefetch(code);
  }

  const TriggerGroupList* found[kMaxGroupLists];
  size_t groupLists = 0;
  for (size_t i = 0; i < count; ++i) {
    for (const TriggerTableRef& triggers : TablesOf(codes[i]).triggers) {
      const TriggerGroupList* groups = triggers.Find(*codes[i].text);
      if (groups == nullptr || groupLists == kMaxGroupLists) continue;
      Prefetch(groups);
      found[groupLists++] = groups;
    }
  }
  for (size_t i = 0; i < groupLists; ++i) Prefetch(found[i]->data());
  for (size_t i = 0; i < groupLists; ++i) {
    for (const TriggerGroup& group : *found[i]) {
      Prefetch(group.gateRules);
      Prefetch(group.entries.data());
    }
  }
  for (size_t i = 0; i < groupLists; ++i) {
    for (const TriggerGroup& group : *found[i]) {
      for (const TriggerEntry& entry : group.entries) Prefetch(entry.rules);
    }
  }
  for (size_t i = 0; i < groupLists; ++i) {
    for (const TriggerGroup& group : *found[i]) {
      for (const TriggerEntry& entry : group.entries) {
        if (entry.rules == nullptr) continue;
        for (const Rule& rule : *entry.rules) Prefetch(&rule);
      }
    }
  }
}

}  // namespace tkb
