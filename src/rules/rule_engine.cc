#include "rules/rule_engine.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "explain/trace_sink.h"
#include "records/convert.h"
#include "records/field_types.h"
#include "refdata/reference_data_store.h"
#include "rules/small_sorted_set.h"

namespace tkb {
namespace {

constexpr std::string_view kOldSuffix = "Old";

// One evaluation of rule lists against one episode (one list, or every list of a trigger
// search): it carries what every rule function needs (the qualifier lists, the episode, the
// mode), so each function is a short scan. Rules name their item by id (compiled when the rule
// table loaded); only names outside the vocabulary are looked up by name.
//
// kTraced evaluations (the explaining call's) also report every list, rule and deciding element
// to the sink; the ordinary ones compile the reporting away.
template <bool kTraced>
class RuleEvaluation {
 public:
  RuleEvaluation(const ValueList* approach, const ValueList* site, Episode& episode, bool dgvpMode)
      : approach_(approach), site_(site), episode_(episode), dgvpMode_(dgvpMode) {}

  // The AND of the rules, stopping at the first that fails; false for null. `role` and `owner`
  // say to the sink what the list belongs to.
  bool AllHold(const RuleList* rules, TraceSink::ListRole role = TraceSink::ListRole::kOwn,
               const void* owner = nullptr) {
    if constexpr (kTraced) {
      ActiveTraceSink()->BeginList(role, rules, owner);
      const bool holds = TracedAllHold(rules);
      ActiveTraceSink()->EndList(holds);
      return holds;
    } else {
      if (rules == nullptr) return false;
      for (const Rule& rule : *rules) {
        if (!Holds(rule)) return false;
      }
      return true;
    }
  }

 private:
  bool TracedAllHold(const RuleList* rules) {
    if (rules == nullptr) return false;
    for (const Rule& rule : *rules) {
      element_ = RuleElement();
      const bool holds = Holds(rule);
      ActiveTraceSink()->RuleOutcome(rule, holds, element_);
      if (!holds) return false;
    }
    return true;
  }

  // The element that decided the rule being evaluated (position from 1 in a list, 0 for a single
  // text), for the explanation.
  void Decided(size_t position, const std::string& value) {
    if constexpr (kTraced) {
      element_.kind = RuleElement::Kind::kElement;
      element_.position = static_cast<int64_t>(position);
      element_.value = &value;
    }
  }
  void Summed(int64_t sum) {
    if constexpr (kTraced) {
      element_.kind = RuleElement::Kind::kSum;
      element_.sum = sum;
    }
  }

  static bool IsArrayItem(const Rule& rule) { return rule.kind == FieldType::kStringArray; }

  const TextList* FindArray(const Rule& rule) const {
    return rule.item != ItemId::kNoItem ? episode_.FindArrayField(rule.item)
                                        : episode_.FindArrayField(rule.dataItem);
  }

  // A control item, created empty on first reading.
  const std::string& Control(ItemId id, std::string** item) {
    if (*item == nullptr) *item = &episode_.Field(id);
    return **item;
  }
  const std::string& Dgvp() { return Control(ItemId::kDGVP, &dgvp_); }

  bool Holds(const Rule& rule) {
    // Every function but "True" reads the rule's list; without one there is nothing to test.
    if (rule.type == RuleType::kTrue) return true;
    if (rule.list == nullptr) return false;
    switch (rule.type) {
      case RuleType::kDataItemInList:
        return DataItemInList(rule);
      case RuleType::kNestedDataItemInList:
        return NestedDataItemInList(rule);
      case RuleType::kSumListValues:
        return SumOfValuesReaches(rule, /*distinct=*/false);
      case RuleType::kSumDistinctValues:
        return SumOfValuesReaches(rule, /*distinct=*/true);
      case RuleType::kRelDataItemInList:
        return FollowingCodeInList(rule, /*nextOnly=*/false);
      case RuleType::kAllDataItemInList:
        return AllDataItemInList(rule);
      case RuleType::kNextDataItemInList:
        return FollowingCodeInList(rule, /*nextOnly=*/true);
      case RuleType::kDGVPInList:
      case RuleType::kNestedDGVPInList:
      case RuleType::kTrue:
        break;
    }
    // The data may name these functions, but they define no test: the rule cannot hold.
    return false;
  }

  bool IsQualifier(const std::string& code) const {
    return code.empty() || Contains(approach_, code) || Contains(site_, code);
  }

  bool DataItemInList(const Rule& rule) {
    switch (rule.kind) {
      case FieldType::kString: {
        const std::string* value = episode_.FindField(rule.item);
        if (value != nullptr) Decided(0, *value);
        return value != nullptr && Contains(rule, *value);
      }
      case FieldType::kStringArray: {
        const TextList* array = FindArray(rule);
        return array != nullptr && AnyInRange(rule, *array);
      }
      case FieldType::kNone:
        break;
    }
    return false;
  }

  bool AllDataItemInList(const Rule& rule) {
    if (!IsArrayItem(rule)) return DataItemInList(rule);
    const TextList* array = FindArray(rule);
    if (array == nullptr) return false;
    if (AnyInRange(rule, *array)) return true;
    const TextList* old = FindOld(rule);
    return old != nullptr && AnyInRange(rule, *old);
  }

  [[gnu::noinline]] const TextList* FindOld(const Rule& rule) const {
    if (rule.oldItem != ItemId::kNoItem) return episode_.FindArrayField(rule.oldItem);
    std::string oldName;
    oldName.reserve(rule.dataItem.size() + kOldSuffix.size());
    oldName.append(rule.dataItem).append(kOldSuffix);
    return episode_.FindArrayField(oldName);
  }

  // Some selected element is in the list. In DGVP mode a procedure item ignores its first
  // listed element when that is the dominant procedure itself, so the code that drove the group
  // cannot also satisfy the group's own rules; a second listed element always counts.
  bool AnyInRange(const Rule& rule, const TextList& array) {
    bool mayPassDgvp = dgvpMode_ && rule.procedureItem;
    const IndexRange range = SelectedIndexes(rule, array.size());
    for (size_t i = range.begin; i < range.end; ++i) {
      const std::string& code = array[i];
      if (!Contains(rule, code)) continue;
      if (mayPassDgvp) {
        mayPassDgvp = false;
        if (code == Dgvp()) continue;
      }
      Decided(i + 1, code);
      return true;
    }
    return false;
  }

  // The rarer functions (this one, FollowingCodeInList, FindOld) are kept out of line: inlined,
  // their sets and strings gave Holds, which the search loop inlines, a large frame that every
  // rule paid for (measured: about 1 % of a grouping).
  //
  // A base code (list value 1) followed by qualifiers whose distinct list values, with the 1,
  // reach the threshold in number. A non-qualifier or a repeated value ends the run and is
  // itself tried as a new base code.
  [[gnu::noinline]] bool NestedDataItemInList(const Rule& rule) {
    const TextList* array = FindArray(rule);
    if (array == nullptr) return false;
    const int32_t threshold = rule.threshold;
    bool seeking = true;
    bool mayPassDgvp = dgvpMode_;
    SmallSortedSet<int32_t> values;
    const IndexRange range = SelectedIndexes(rule, array->size());
    for (size_t i = range.begin; i < range.end; ++i) {
      const std::string& code = (*array)[i];
      const int32_t* value = FindValue(rule, code);
      const bool metInRun = !seeking;
      if (metInRun) {
        if (!IsQualifier(code)) {
          values.Clear();
          seeking = true;
        } else if (value != nullptr && *value <= threshold && !values.Insert(*value)) {
          values.Clear();
          seeking = true;
        }
      }
      if (seeking) {
        // Only an element reached while already seeking may use the allowance.
        if (mayPassDgvp && !metInRun && code == Dgvp()) {
          mayPassDgvp = false;
          continue;
        }
        if (value != nullptr && *value == 1) {
          values.Insert(1);
          seeking = false;
        }
      }
      if (static_cast<int64_t>(values.size()) >= threshold) {
        Decided(i + 1, code);
        return true;
      }
    }
    return false;
  }

  // A list keeps the value of each text in one place of its own, so distinct places stand for
  // distinct texts.
  bool SumOfValuesReaches(const Rule& rule, bool distinct) {
    const TextList* array = FindArray(rule);
    if (array == nullptr) return false;
    int64_t sum = 0;
    SmallSortedSet<const int32_t*> counted;
    const IndexRange range = SelectedIndexes(rule, array->size());
    for (size_t i = range.begin; i < range.end; ++i) {
      const int32_t* value = FindValue(rule, (*array)[i]);
      if (value == nullptr) continue;
      if (distinct && !counted.Insert(value)) continue;
      sum += *value;
    }
    Summed(sum);
    return sum >= rule.threshold;
  }

  // The codes after the trigger: the next one only, or the run of qualifiers that follows it.
  [[gnu::noinline]] bool FollowingCodeInList(const Rule& rule, bool nextOnly) {
    if (!IsArrayItem(rule)) return false;
    const TextList* array = FindArray(rule);
    if (array == nullptr) return false;
    if (Control(ItemId::kGateTriggerField, &gateField_) != rule.dataItem) return false;
    const int64_t trigger = ParseInt(Control(ItemId::kGateTriggerPos, &gatePosition_));
    // No trigger sits before the array's start, so nothing follows it.
    if (trigger < 0) return false;
    const size_t size = array->size();
    const size_t next = static_cast<size_t>(trigger) + 1;
    if (nextOnly) {
      if (next >= size) return false;
      Decided(next + 1, (*array)[next]);
      return Contains(rule, (*array)[next]);
    }
    for (size_t i = next; i < size; ++i) {
      const std::string& code = (*array)[i];
      if (!IsQualifier(code)) return false;
      if (Contains(rule, code)) {
        Decided(i + 1, code);
        return true;
      }
    }
    return false;
  }

  const ValueList* const approach_;
  const ValueList* const site_;
  Episode& episode_;
  const bool dgvpMode_;
  std::string* dgvp_ = nullptr;
  std::string* gateField_ = nullptr;
  std::string* gatePosition_ = nullptr;
  RuleElement element_;  // kTraced only
};

template <bool kTraced>
bool SearchGroups(const ValueList* approach, const ValueList* site, Episode& episode,
                  const TriggerGroupList& groups, bool dgvpMode, TriggerMatch* match) {
  RuleEvaluation<kTraced> evaluation(approach, site, episode, dgvpMode);
  for (const TriggerGroup& group : groups) {
    if (!evaluation.AllHold(group.gateRules, TraceSink::ListRole::kGate, &group)) continue;
    for (const TriggerEntry& entry : group.entries) {
      if (evaluation.AllHold(entry.rules, TraceSink::ListRole::kEntry, &entry)) {
        match->group = &group;
        match->entry = &entry;
        return true;
      }
    }
  }
  return false;
}

// The explaining call's searches and evaluations, kept out of line so that they do not take the
// inlining room of the grouping path that calls them.
[[gnu::noinline]] bool TracedFindTrigger(TraceSink* sink, const ValueList* approach,
                                         const ValueList* site, Episode& episode,
                                         const TriggerGroupList* groups, bool dgvpMode,
                                         TriggerMatch* match) {
  sink->BeginSearch(groups);
  const bool found =
      groups != nullptr && SearchGroups<true>(approach, site, episode, *groups, dgvpMode, match);
  sink->EndSearch(match->entry);
  return found;
}

[[gnu::noinline]] bool TracedEvaluate(const ValueList* approach, const ValueList* site,
                                      Episode& episode, const RuleList* rules, bool dgvpMode) {
  return RuleEvaluation<true>(approach, site, episode, dgvpMode).AllHold(rules);
}

}  // namespace

IndexRange SelectedIndexes(const Rule& rule, size_t size) {
  const int64_t first = std::max<int64_t>(rule.first, 1);
  const int64_t last = std::min<int64_t>(rule.last, static_cast<int64_t>(size));
  if (first > last) return IndexRange();
  return IndexRange{static_cast<size_t>(first - 1), static_cast<size_t>(last)};
}

bool RuleEngine::Initialise(const ReferenceDataStore& store) {
  approach_ = store.FindList("Approach");
  site_ = store.FindList("Site");
  if (approach_ != nullptr && site_ != nullptr) return true;
  approach_ = nullptr;
  site_ = nullptr;
  return false;
}

bool RuleEngine::FindTrigger(Episode& episode, const TriggerGroupList* groups, bool dgvpMode,
                             TriggerMatch* match) const {
  *match = TriggerMatch();
  if (TraceSink* sink = ActiveTraceSink()) {
    return TracedFindTrigger(sink, approach_, site_, episode, groups, dgvpMode, match);
  }
  if (groups == nullptr) return false;
  return SearchGroups<false>(approach_, site_, episode, *groups, dgvpMode, match);
}

bool RuleEngine::Evaluate(Episode& episode, const RuleList* rules, bool dgvpMode) const {
  if (ActiveTraceSink() != nullptr)
    return TracedEvaluate(approach_, site_, episode, rules, dgvpMode);
  return RuleEvaluation<false>(approach_, site_, episode, dgvpMode).AllHold(rules);
}

bool RuleEngine::IsQualifier(std::string_view code) const {
  if (code.empty()) return true;
  const std::string text(code);
  return Contains(approach_, text) || Contains(site_, text);
}

}  // namespace tkb
