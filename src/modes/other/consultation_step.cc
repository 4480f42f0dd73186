#include "modes/other/consultation_step.h"

#include "refdata/reference_data_store.h"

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

bool ConsultationStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store) {
  return BindInFull(*this, [&] {
    hierarchy_ = store.FindList("ProcHier");
    return hierarchy_ != nullptr && procedureTriggers_.Bind(engine, store, "Core1", "OPCS") &&
           defaultTriggers_.Bind(engine, store, "Core5", "Default");
  });
}

void ConsultationStep::Unbind() {
  hierarchy_ = nullptr;
  procedureTriggers_.Unbind();
  defaultTriggers_.Unbind();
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
  if (!defaultTriggers_.bound()) return false;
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
  if (x62 != nullptr && procedureTriggers_.Find(record, *x62, &match)) {
    SetOutcome(record, match.entry->result, "P");
    return true;
  }
  if (defaultTriggers_.Find(record, kDefaultTrigger, &match)) {
    SetOutcome(record, match.entry->result, "G");
    return true;
  }
  SetOutcome(record,
             ConsultationTkb(record.FieldOrEmpty(ItemId::kFIRSTATT), HasX622OrX623(procedures)),
             "O");
  return true;
}

}  // namespace tkb
