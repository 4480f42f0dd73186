#include "validation/episode_validator.h"

#include <utility>

#include "explain/trace_sink.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

// A check's list holds `value`: through the index the check keeps, for the texts it holds.
bool Permits(const ValidationCheck& check, const std::string& value) {
  if (check.listIndex.valid() && ShortTextIndex<bool>::IsIndexable(value)) {
    return check.listIndex.Find(value) != nullptr;
  }
  return Contains(check.list, value);
}

const char kFlagText[] = "F";

}  // namespace

EpisodeValidator::EpisodeValidator(const ReferenceDataStore& store)
    : lists_(store.ValidationLists()) {}

bool EpisodeValidator::AddCheck(const std::string& listName, bool allowBlank, ItemId item) {
  return AddCheck(listName, allowBlank, std::string(), std::string(), ItemId::kNoItem, item);
}

bool EpisodeValidator::AddCheck(const std::string& listName, bool allowBlank,
                                const std::string& replacement, ItemId item) {
  return AddCheck(listName, allowBlank, replacement, std::string(), ItemId::kNoItem, item);
}

bool EpisodeValidator::AddCheck(const std::string& listName, bool allowBlank,
                                const std::string& replacement, const std::string& errorField,
                                ItemId item) {
  return AddCheck(listName, allowBlank, replacement, errorField, ItemId::kNoItem, item);
}

bool EpisodeValidator::AddCheck(const std::string& listName, bool allowBlank,
                                const std::string& replacement, const std::string& errorField,
                                ItemId flagItem, ItemId item) {
  ValidationCheck check;
  check.id = item;
  check.type = KindOf(item);
  check.flagId = flagItem;
  if (!listName.empty()) {
    auto it = lists_.find(listName);
    // The modes ignore the result: a check whose list the data lacks is simply not performed.
    if (it == lists_.end()) return false;
    check.listName = listName;
    check.list = &it->second;
    check.listIndex = check.list->IndexView();
  }
  check.item = std::string(NameOf(item));
  check.allowBlank = allowBlank;
  check.replacement = replacement;
  check.errorField = errorField;
  check.flagItem = std::string(NameOf(flagItem));
  checks_.push_back(std::move(check));
  return true;
}

bool EpisodeValidator::Validate(Episode& record) const {
  bool valid = true;
  for (const ValidationCheck& check : checks_) {
    switch (check.type) {
      case FieldType::kString:
        if (!CheckSingle(check, record)) valid = false;
        break;
      case FieldType::kStringArray:
        if (!CheckList(check, record)) valid = false;
        break;
      case FieldType::kNone:
        break;
    }
  }
  return valid;
}

bool EpisodeValidator::CheckSingle(const ValidationCheck& check, Episode& record) const {
  const std::string& errorField = check.errorField.empty() ? check.item : check.errorField;
  std::string* value = record.FindField(check.id);
  if (value == nullptr || value->empty()) {
    if (check.allowBlank) return true;
    if (value == nullptr) record.Field(check.id);
    record.AddError(GroupingError(errorField, std::string(), kIsBlank, Section()));
    if (TraceSink* sink = ActiveTraceSink()) sink->CheckFailed(record, check, "", -1, true, "");
    return false;
  }
  if (check.list == nullptr || Permits(check, *value)) return true;
  // The error carries the value as received, before any replacement.
  record.AddError(GroupingError(errorField, *value, kIsInvalid, Section()));
  if (TraceSink* sink = ActiveTraceSink()) {
    sink->CheckFailed(record, check, *value, -1, false, check.replacement);
  }
  if (!check.replacement.empty()) *value = check.replacement;
  if (check.flagId != ItemId::kNoItem) record.AddField(check.flagId, kFlagText);
  return false;
}

bool EpisodeValidator::CheckList(const ValidationCheck& check, Episode& record) const {
  TextList* values = record.FindArrayField(check.id);
  if (values == nullptr) {
    if (check.allowBlank) return true;
    record.ArrayField(check.id);
    record.AddError(GroupingError(check.item, std::string(), 0, kIsBlank, Section()));
    if (TraceSink* sink = ActiveTraceSink()) sink->CheckFailed(record, check, "", 0, true, "");
    return false;
  }
  if (check.list == nullptr) return true;
  bool valid = true;
  int32_t position = 0;
  for (std::string& element : *values) {
    // Empty elements are tested only when blanks are not allowed.
    bool tested = !check.allowBlank || !element.empty();
    if (tested && !Permits(check, element)) {
      valid = false;
      record.AddError(GroupingError(check.item, element, position, kIsInvalid, Section()));
      if (TraceSink* sink = ActiveTraceSink()) {
        sink->CheckFailed(record, check, element, position, false, check.replacement);
      }
      if (!check.replacement.empty()) element = check.replacement;
    }
    ++position;
  }
  return valid;
}

}  // namespace tkb
