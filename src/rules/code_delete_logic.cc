#include "rules/code_delete_logic.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "records/convert.h"
#include "refdata/reference_data_store.h"
#include "rules/trigger_lookup.h"

namespace tkb {
namespace {

// Removing a code empties its element; the array keeps its length so positions stay valid.
void BlankMarked(const MarkSet& marks, TextList* procedures) {
  for (size_t i = marks.find_first(); i != MarkSet::npos && i < procedures->size();
       i = marks.find_next(i)) {
    (*procedures)[i].clear();
  }
}

}  // namespace

bool CodeBlanker::Initialise(const ReferenceDataStore& store) {
  return BindInFull(*this, [&] {
    site_ = store.FindList("Site");
    approach_ = store.FindList("Approach");
    ready_ = site_ != nullptr && approach_ != nullptr;
    return ready_;
  });
}

void CodeBlanker::Unbind() {
  ready_ = false;
  site_ = nullptr;
  approach_ = nullptr;
}

bool CodeBlanker::IsApproachOrSite(const std::string& code) const {
  return Contains(approach_, code) || Contains(site_, code);
}

void CodeBlanker::MarkRuleCodes(int position, const RuleList* rules, const TextList& procedures,
                                MarkSet* marks, bool forTrigger) const {
  if (!ready_ || rules == nullptr || marks == nullptr) return;
  if (marks->size() < procedures.size()) marks->resize(procedures.size());
  for (const Rule& rule : *rules) {
    if (rule.item != ItemId::kProcedure) continue;
    switch (rule.type) {
      case RuleType::kDataItemInList:
        MarkListedCodes(rule, procedures, marks, forTrigger);
        break;
      case RuleType::kNestedDataItemInList:
        MarkNestedRun(rule, procedures, marks, forTrigger);
        break;
      case RuleType::kRelDataItemInList:
        MarkFollowingCode(rule, position, procedures, marks, forTrigger, /*nextOnly=*/false);
        break;
      case RuleType::kNextDataItemInList:
        MarkFollowingCode(rule, position, procedures, marks, forTrigger, /*nextOnly=*/true);
        break;
      case RuleType::kDGVPInList:
      case RuleType::kNestedDGVPInList:
      case RuleType::kTrue:
      case RuleType::kSumListValues:
      case RuleType::kSumDistinctValues:
      case RuleType::kAllDataItemInList:
        break;
    }
  }
}

// Without forTrigger: every listed code in the rule's positions. With it, a listed code that is
// not itself a qualifier also takes the approach and site codes that follow it, even beyond the
// rule's positions; the first other code ends the rule.
void CodeBlanker::MarkListedCodes(const Rule& rule, const TextList& procedures, MarkSet* marks,
                                  bool forTrigger) const {
  const IndexRange range = SelectedIndexes(rule, procedures.size());
  bool runOpen = false;
  for (size_t i = range.begin; i < procedures.size(); ++i) {
    const std::string& code = procedures[i];
    if (runOpen) {
      if (!IsApproachOrSite(code)) return;
      marks->set(i);
      continue;
    }
    if (i >= range.end) return;
    if (!Contains(rule, code)) continue;
    marks->set(i);
    runOpen = forTrigger && !IsApproachOrSite(code);
  }
}

// A base code (list value 1) and the approach and site codes after it, kept only while nothing
// but approach and site codes follows within the rule's positions (or the threshold is passed).
void CodeBlanker::MarkNestedRun(const Rule& rule, const TextList& procedures, MarkSet* marks,
                                bool forTrigger) const {
  MarkSet run(marks->size());
  int32_t level = 1;
  const IndexRange range = SelectedIndexes(rule, procedures.size());
  for (size_t i = range.begin; i < range.end; ++i) {
    const std::string& code = procedures[i];
    const int32_t* value = FindValue(rule, code);
    if (level > 1) {
      if (!IsApproachOrSite(code)) {
        run.reset();
        level = 1;
      } else if (forTrigger || (value != nullptr && *value == level)) {
        run.set(i);
      }
    }
    if (level == 1 && value != nullptr && *value == 1) {
      run.set(i);
      level = 2;
    }
    if (level > rule.threshold) break;
  }
  *marks |= run;
}

// The code right after the trigger, or the first code of the run of approach and site codes
// after it; without forTrigger it must also be in the rule's list.
void CodeBlanker::MarkFollowingCode(const Rule& rule, int position, const TextList& procedures,
                                    MarkSet* marks, bool forTrigger, bool nextOnly) const {
  if (position < 0) return;
  const size_t next = static_cast<size_t>(position) + 1;
  if (nextOnly) {
    if (next < procedures.size() && (forTrigger || Contains(rule, procedures[next]))) {
      marks->set(next);
    }
    return;
  }
  for (size_t i = next; i < procedures.size(); ++i) {
    const std::string& code = procedures[i];
    if (!IsApproachOrSite(code)) return;
    if (forTrigger || Contains(rule, code)) {
      marks->set(i);
      return;
    }
  }
}

void CodeBlanker::BlankTriggerCodes(int position, const TriggerMatch& match,
                                    TextList* procedures) const {
  if (!ready_ || procedures == nullptr) return;
  // A position outside the array names no trigger code, so nothing was consumed.
  if (position < 0 || static_cast<size_t>(position) >= procedures->size()) return;
  MarkSet marks(procedures->size());
  if (match.group != nullptr)
    MarkRuleCodes(position, match.group->gateRules, *procedures, &marks, true);
  if (match.entry != nullptr)
    MarkRuleCodes(position, match.entry->rules, *procedures, &marks, true);
  const size_t trigger = static_cast<size_t>(position);
  marks.set(trigger);
  for (size_t i = trigger + 1; i < procedures->size(); ++i) {
    const std::string& code = (*procedures)[i];
    if (IsApproachOrSite(code)) {
      marks.set(i);
    } else if (!code.empty()) {
      break;
    }
  }
  BlankMarked(marks, procedures);
}

bool CodeDeleteLogic::Initialise(const RuleEngine& engine, const ReferenceDataStore& store,
                                 const CodeBlanker& blanker) {
  return BindInFull(*this, [&] {
    const bool site = store.FindList("Site") != nullptr;
    const bool approach = store.FindList("Approach") != nullptr;
    if (!site || !approach) return false;
    engine_ = &engine;
    combinations_ = &store.Combinations();
    blanker_ = &blanker;
    return true;
  });
}

void CodeDeleteLogic::Unbind() {
  engine_ = nullptr;
  combinations_ = nullptr;
  blanker_ = nullptr;
}

bool CodeDeleteLogic::ApplyCombinations(Episode& episode) const {
  if (blanker_ == nullptr) return false;
  TextList& procedures = episode.ArrayField(ItemId::kProcedure);
  episode.SetField(ItemId::kGateTriggerField, NameOf(ItemId::kProcedure));
  // The combination rules are evaluated with the combination's own code as the trigger, so
  // their related and next-code rules look at the codes that follow it.
  // Positions are passed on as int; a list beyond that range is not real data.
  const size_t count =
      std::min(procedures.size(), static_cast<size_t>(std::numeric_limits<int>::max()));
  for (size_t position = 0; position < count; ++position) {
    const CombinationList* found = combinations_->Lookup(procedures[position]);
    if (found == nullptr) continue;
    const int trigger = static_cast<int>(position);
    episode.SetField(ItemId::kGateTriggerPos, ToText(static_cast<int32_t>(trigger)));
    for (const CombinationEntry& combination : *found) {
      if (!engine_->Evaluate(episode, combination.rules, /*dgvpMode=*/false)) continue;
      MarkSet marks(procedures.size());
      blanker_->MarkRuleCodes(trigger, combination.rules, procedures, &marks, false);
      BlankMarked(marks, &procedures);
      // After the blanking: the combination code survives even where its rules marked it.
      procedures[position] = combination.result;
      break;
    }
  }
  return true;
}

}  // namespace tkb
