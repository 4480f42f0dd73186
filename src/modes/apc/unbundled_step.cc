#include "modes/apc/unbundled_step.h"

#include <utility>

#include "records/convert.h"
#include "refdata/reference_data_store.h"
#include "rules/code_delete_logic.h"

namespace tkb {

namespace {

constexpr const char* kUngroupable = "UZ01Z";
constexpr const char* kRehabilitationKey = "Urehab";

// The trigger tables of `names` under the trigger item "OPCS" bound into *keys; false at the
// first name the store lacks.
template <typename Key>
bool BindProcedureKeys(const RuleEngine& engine, const ReferenceDataStore& store,
                       const std::vector<std::string>& names, std::vector<Key>* keys) {
  keys->clear();
  keys->reserve(names.size());
  for (const std::string& name : names) {
    Key key;
    if (!key.triggers.Bind(engine, store, name, "OPCS")) return false;
    key.countsRehabilitationDays = name == kRehabilitationKey;
    keys->push_back(std::move(key));
  }
  return true;
}

}  // namespace

UnbundledKeys UnbundledKeys::AdmittedCare() {
  return UnbundledKeys{{"Uassess", "UChem1", "UChem2", "UDrugs", "URad"},
                       "UNPCC",
                       {"URadiot1", "URadiot2", "Urehab", "URenal"}};
}

UnbundledKeys UnbundledKeys::Consultations() {
  return UnbundledKeys{
      {"Uassess", "UChem1", "UChem2", "UDrugs", "URad", "URadiot1", "URadiot2", "Urehab", "URenal"},
      "",
      {}};
}

std::string CountedTkb(const std::string& tkb, const Episode& record, ItemId dayItem) {
  std::string_view days = record.FieldOrEmpty(dayItem);
  if (days.empty() || days == "0") days = "1";
  std::string text;
  text.reserve(tkb.size() + 1 + days.size());
  text.append(tkb).append(1, '*').append(days.data(), days.size());
  return text;
}

bool UnbundledProcedureStep::Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                                        const CodeBlanker& blanker, const UnbundledKeys& keys) {
  return BindInFull(*this, [&] {
    if (!BindProcedureKeys(engine, store, keys.firstGroup, &firstGroup_) ||
        !BindTreatmentKey(engine, store, keys.treatmentKey) ||
        !BindProcedureKeys(engine, store, keys.secondGroup, &secondGroup_)) {
      return false;
    }
    blanker_ = &blanker;
    return true;
  });
}

bool UnbundledProcedureStep::BindTreatmentKey(const RuleEngine& engine,
                                              const ReferenceDataStore& store,
                                              const std::string& treatmentKey) {
  if (treatmentKey.empty()) return true;
  // An absent treatment key means the data set has no treatment check; a present key without
  // its trigger item is a broken data set. The key is asked about before the table is looked up,
  // so that preparation notes no miss for a check the data set does not have.
  return !store.HasTriggerKey(treatmentKey) ||
         treatmentTriggers_.Bind(engine, store, treatmentKey, ItemId::kTRETSPEF);
}

void UnbundledProcedureStep::Unbind() {
  blanker_ = nullptr;
  firstGroup_.clear();
  treatmentTriggers_.Unbind();
  secondGroup_.clear();
}

bool UnbundledProcedureStep::Run(Episode& record) const {
  if (blanker_ == nullptr || (firstGroup_.empty() && secondGroup_.empty())) return false;
  bool result = true;
  bool treatmentPending = true;
  TextList& procedures = record.ArrayField(ItemId::kProcedure);
  record.SetField(ItemId::kGateTriggerField, NameOf(ItemId::kProcedure));
  // The list keeps its length: blanking empties elements in place.
  const int count = static_cast<int>(procedures.size());
  for (int position = 0; position < count; ++position) {
    if (procedures[position].empty()) continue;
    record.SetField(ItemId::kGateTriggerPos, ToText(static_cast<int32_t>(position)));
    result &= TryGroup(firstGroup_, true, position, record, procedures);
    if (treatmentPending) {
      result &= CheckTreatment(record);
      treatmentPending = false;
    }
    result &= TryGroup(secondGroup_, false, position, record, procedures);
  }
  if (treatmentPending) result &= CheckTreatment(record);
  return result;
}

bool UnbundledProcedureStep::TryGroup(const std::vector<Key>& group, bool recordErrors,
                                      int position, Episode& record, TextList& procedures) const {
  // The text as it stands now: an earlier group may have blanked it.
  const std::string& code = procedures[position];
  for (const Key& key : group) {
    TriggerMatch match;
    if (!key.triggers.Find(record, code, &match)) continue;
    const TriggerEntry& entry = *match.entry;
    TextList& unbundled = record.ArrayField(ItemId::kUnbundledTKB);
    const bool ungroupable = entry.result == kUngroupable;
    if (ungroupable) {
      if (recordErrors && (entry.detail == "UZ05" || entry.detail == "UZ06")) {
        record.AddError(
            GroupingError(ItemId::kProcedure, code, position,
                          entry.detail == "UZ05" ? kInvalidProcedure : kPoorlyCodedProcedure,
                          ErrorSection::kEpisode));
      }
      unbundled.push_back(entry.result);
    } else if (key.countsRehabilitationDays) {
      unbundled.push_back(CountedTkb(entry.result, record, ItemId::kREHABILITATIONDAYS));
    } else {
      unbundled.push_back(entry.result);
    }
    if (code.find('+') != std::string::npos)
      record.ArrayField(ItemId::kProcedureOld).push_back(code);
    blanker_->BlankTriggerCodes(position, match, &procedures);
    return !ungroupable;
  }
  return true;
}

bool UnbundledProcedureStep::CheckTreatment(Episode& record) const {
  if (!treatmentTriggers_.bound()) return true;
  TriggerMatch match;
  if (!treatmentTriggers_.Find(record, record.Field(ItemId::kTRETSPEF), &match)) return true;
  record.ArrayField(ItemId::kUnbundledTKB).push_back(match.entry->result);
  return match.entry->result != kUngroupable;
}

}  // namespace tkb
