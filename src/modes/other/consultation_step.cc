#include "modes/other/consultation_step.h"

#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"

namespace tkb {

namespace {

const std::string kDefaultTrigger = "0";

void SetOutcome(Episode& record, std::string_view tkb, const char* flag) {
  record.SetField(ItemId::kTKB, tkb);
  record.SetField(ItemId::kGroupingMethodFlag, flag);
}

bool HasX622OrX623(const TextList& procedures) {
  for (const std::string& code : procedures) {
    if (code == "X622" || code == "X623") return true;
  }
  return false;
}

}  // namespace

bool ConsultationStep::Initialise(const RuleEngine* engine, const ReferenceDataStore& store) {
  engine_ = nullptr;
  hierarchy_ = nullptr;
  procedureTriggers_ = nullptr;
  defaultTriggers_ = nullptr;
  if (engine == nullptr) return false;
  const ValueList* hierarchy = store.FindList("ProcHier");
  if (hierarchy == nullptr) return false;
  const TriggerTable* procedureTriggers = store.FindTriggerTable("Core1", "OPCS");
  if (procedureTriggers == nullptr) return false;
  const TriggerTable* defaultTriggers = store.FindTriggerTable("Core5", "Default");
  if (defaultTriggers == nullptr) return false;
  engine_ = engine;
  hierarchy_ = hierarchy;
  procedureTriggers_ = procedureTriggers;
  defaultTriggers_ = defaultTriggers;
  return true;
}

const char* ConsultationStep::ConsultationTkb(std::string_view firstAttendance, bool x622OrX623) {
  if (firstAttendance == "1") return x622OrX623 ? "WF02B" : "WF01B";
  if (firstAttendance == "3") return x622OrX623 ? "WF02D" : "WF01D";
  if (firstAttendance == "4") return x622OrX623 ? "WF02C" : "WF01C";
  return x622OrX623 ? "WF02A" : "WF01A";
}

const std::string* ConsultationStep::BestX62Code(const TextList& procedures) const {
  const std::string* best = nullptr;
  int32_t bestRank = -1;
  for (const std::string& code : procedures) {
    if (code.compare(0, 3, "X62") != 0) continue;
    const int32_t* rank = FindValue(hierarchy_, code);
    if (rank != nullptr && *rank > bestRank) {
      best = &code;
      bestRank = *rank;
    }
  }
  return best;
}

bool ConsultationStep::Run(Episode& record) const {
  if (engine_ == nullptr || hierarchy_ == nullptr || procedureTriggers_ == nullptr ||
      defaultTriggers_ == nullptr) {
    return false;
  }
  if (!record.errors.empty()) {
    SetOutcome(record, "UZ01Z", "U");
    return true;
  }
  const std::string* procedureTkb = record.FindField(ItemId::kProcTKB);
  if (procedureTkb != nullptr && !procedureTkb->empty()) {
    SetOutcome(record, *procedureTkb, "P");
    return true;
  }
  const TextList& procedures = record.ArrayField(ItemId::kProcedure);
  TriggerMatch match;
  const std::string* x62 = BestX62Code(procedures);
  if (x62 != nullptr &&
      engine_->FindTrigger(record, FindGroups(procedureTriggers_, *x62), false, &match)) {
    SetOutcome(record, match.entry->result, "P");
    return true;
  }
  if (engine_->FindTrigger(record, FindGroups(defaultTriggers_, kDefaultTrigger), false, &match)) {
    SetOutcome(record, match.entry->result, "G");
    return true;
  }
  SetOutcome(record,
             ConsultationTkb(record.FieldOrEmpty(ItemId::kFIRSTATT), HasX622OrX623(procedures)),
             "O");
  return true;
}

}  // namespace tkb
