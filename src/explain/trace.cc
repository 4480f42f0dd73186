#include "explain/trace.h"

#include <algorithm>
#include <utility>

#include "validation/episode_validator.h"

namespace tkb {
namespace {

constexpr const char* kUngroupable = "UZ01Z";
// A search or rule list evaluation is looked for among this many of its step's latest ones: the
// steps that repeat one search repeat it over a short cycle (one code through each of a few
// tables).
constexpr size_t kRepeatWindow = 32;
// Errors a step recorded beyond these are not listed (the record's reasons still name them).
constexpr size_t kMaxAddedErrors = 100;

ItemSnapshot Snapshot(const Episode& record, ItemId id) {
  ItemSnapshot snapshot;
  if (const std::string* text = record.FindField(id)) {
    snapshot.hasText = true;
    snapshot.text = *text;
  }
  if (const TextList* list = record.FindArrayField(id)) {
    snapshot.hasList = true;
    snapshot.list = *list;
  }
  return snapshot;
}

bool Same(const ItemSnapshot& a, const ItemSnapshot& b) {
  return a.hasText == b.hasText && a.text == b.text && a.hasList == b.hasList && a.list == b.list;
}

// An item that only came into being empty (read by indexed access) was not written by the step.
bool OnlyCreatedEmpty(const ItemSnapshot& before, const ItemSnapshot& after) {
  const bool textCreated = !before.hasText && after.hasText && after.text.empty();
  const bool listCreated = !before.hasList && after.hasList && after.list.empty();
  const bool textSame = before.hasText == after.hasText && before.text == after.text;
  const bool listSame = before.hasList == after.hasList && before.list == after.list;
  return (textCreated || textSame) && (listCreated || listSame);
}

size_t RulesIn(const TracedList& list) { return list.rulesTried.size(); }

size_t RulesIn(const TracedSearch& search) {
  size_t rules = 0;
  for (const TracedGroup& group : search.tried) {
    rules += RulesIn(group.gate);
    for (const TracedList& entry : group.entries) rules += RulesIn(entry);
  }
  return rules;
}

// Folds the last of `traced` (searches or evaluations of one step) into an equal one among the
// kRepeatWindow before it, which then counts its times too. True when it did, with the last gone
// and *rules set to the rules it held.
template <typename Traced>
bool FoldLast(std::vector<Traced>* traced, size_t* rules) {
  if (traced->size() < 2) return false;
  const Traced& last = traced->back();
  const size_t end = traced->size() - 1;
  const size_t begin = end > kRepeatWindow ? end - kRepeatWindow : 0;
  for (size_t i = end; i-- > begin;) {
    if (!((*traced)[i] == last)) continue;
    (*traced)[i].times += last.times;
    *rules = RulesIn(last);
    traced->pop_back();
    return true;
  }
  return false;
}

std::string ErrorReason(const GroupingError& error) {
  std::string reason = error.field;
  if (!error.value.empty() && error.message != kBackwardsCompatibility) {
    reason.append(" \"").append(error.value).append("\"");
  }
  reason.append(": ");
  reason.append(error.message == kBackwardsCompatibility ? error.value
                                                         : MessageText(error.message));
  return reason;
}

}  // namespace

const char* TkbChoiceReason(TkbChoiceOutcome outcome) {
  switch (outcome) {
    case TkbChoiceOutcome::kErrors:
      return "errors";
    case TkbChoiceOutcome::kChapterU:
      return "chapter U candidate";
    case TkbChoiceOutcome::kNoCandidate:
      return "no candidate";
    case TkbChoiceOutcome::kTaken:
      break;
  }
  return "";
}

bool TracedRule::operator==(const TracedRule& other) const {
  return rule == other.rule && holds == other.holds && kind == other.kind &&
         position == other.position && sum == other.sum && value == other.value;
}

bool TracedList::operator==(const TracedList& other) const {
  return rules == other.rules && role == other.role && owner == other.owner &&
         holds == other.holds && rulesTried == other.rulesTried;
}

bool TracedGroup::operator==(const TracedGroup& other) const {
  return gate == other.gate && entries == other.entries;
}

bool TracedSearch::operator==(const TracedSearch& other) const {
  return table == other.table && value == other.value && lookedUp == other.lookedUp &&
         searched == other.searched && groups == other.groups && tried == other.tried &&
         match == other.match;
}

void Trace::Begin(const Spell& spell, std::string mode) {
  spell_ = &spell;
  mode_ = std::move(mode);
}

size_t Trace::EpisodeNumber(const Episode& episode) const {
  if (spell_ == nullptr || spell_->episodes.empty()) return 0;
  const Episode* first = spell_->episodes.data();
  const Episode* place = &episode;
  if (place < first || place >= first + spell_->episodes.size()) return 0;
  return static_cast<size_t>(place - first) + 1;
}

TracedRecord& Trace::RecordOf(const Episode& record) {
  for (size_t i = 0; i < recordKeys_.size(); ++i) {
    if (recordKeys_[i] == &record) {
      currentRecord_ = i;
      return records_[i];
    }
  }
  const bool isSpell = spell_ != nullptr && &record == static_cast<const Episode*>(spell_);
  const size_t episode = EpisodeNumber(record);
  if (!isSpell && episode == 0 && currentRecord_ < records_.size()) {
    return records_[currentRecord_];
  }
  records_.emplace_back();
  recordKeys_.push_back(&record);
  records_.back().spell = isSpell || episode == 0;
  records_.back().episode = episode;
  currentRecord_ = records_.size() - 1;
  return records_.back();
}

StepTrace& Trace::CurrentStep() {
  if (currentRecord_ >= records_.size()) {
    // Nothing has named a record yet: the spell's own record stands for it.
    if (spell_ == nullptr) {
      records_.emplace_back();
      recordKeys_.push_back(nullptr);
      currentRecord_ = records_.size() - 1;
    } else {
      RecordOf(*spell_);
    }
  }
  if (stepDepth_ > 0) return records_[stepRecordIndex_].steps.back();
  TracedRecord& record = records_[currentRecord_];
  if (record.steps.empty() || record.steps.back().name[0] != '\0') record.steps.emplace_back();
  return record.steps.back();
}

void Trace::BeginStep(const Episode& record, const char* name) {
  if (stepDepth_++ > 0) return;
  TracedRecord& traced = RecordOf(record);
  traced.steps.emplace_back();
  traced.steps.back().name = name;
  stepRecord_ = &record;
  stepRecordIndex_ = currentRecord_;
  before_.clear();
  before_.reserve(kItemCount);
  for (size_t i = 0; i < kItemCount; ++i)
    before_.push_back(Snapshot(record, static_cast<ItemId>(i)));
  errorsBefore_ = record.errors.size();
}

void Trace::EndStep() {
  if (stepDepth_ == 0 || --stepDepth_ > 0) return;
  StepTrace& step = records_[stepRecordIndex_].steps.back();
  for (size_t i = 0; i < kItemCount; ++i) {
    const ItemId id = static_cast<ItemId>(i);
    ItemSnapshot after = Snapshot(*stepRecord_, id);
    if (Same(before_[i], after) || OnlyCreatedEmpty(before_[i], after)) continue;
    step.wrote.push_back(ItemChange{id, std::move(before_[i]), std::move(after)});
  }
  const std::vector<GroupingError>& errors = stepRecord_->errors;
  for (size_t i = errorsBefore_; i < errors.size() && step.added.size() < kMaxAddedErrors; ++i) {
    step.added.push_back(errors[i]);
  }
  before_.clear();
  stepRecord_ = nullptr;
}

void Trace::DropRepeatedSearch(StepTrace& step) {
  size_t rules;
  if (!FoldLast(&step.searches, &rules)) return;
  rules_ -= rules;
  --searches_;
}

void Trace::TriggerLookup(const TriggerTable* table, const std::string& value,
                          const TriggerGroupList* groups) {
  StepTrace& step = CurrentStep();
  DropRepeatedSearch(step);
  lookupDropped_ = searches_ >= kMaxSearches;
  if (lookupDropped_) {
    droppedLookup_ = groups;
    ++omittedSearches_;
    return;
  }
  TracedSearch search;
  search.table = table;
  search.value = value;
  search.lookedUp = true;
  search.groups = groups;
  step.searches.push_back(std::move(search));
  ++searches_;
}

void Trace::BeginSearch(const TriggerGroupList* groups) {
  inSearch_ = true;
  searchDropped_ = false;
  if (lookupDropped_ && droppedLookup_ == groups) {
    lookupDropped_ = false;
    searchDropped_ = true;
    return;
  }
  lookupDropped_ = false;
  StepTrace& step = CurrentStep();
  if (!step.searches.empty()) {
    TracedSearch& last = step.searches.back();
    if (last.lookedUp && !last.searched && last.groups == groups) {
      last.searched = true;
      return;
    }
  }
  DropRepeatedSearch(step);
  if (searches_ >= kMaxSearches) {
    ++omittedSearches_;
    searchDropped_ = true;
    return;
  }
  TracedSearch search;
  search.groups = groups;
  search.searched = true;
  step.searches.push_back(std::move(search));
  ++searches_;
}

void Trace::EndSearch(const TriggerEntry* match) {
  if (!searchDropped_) {
    StepTrace& step = CurrentStep();
    step.searches.back().match = match;
    DropRepeatedSearch(step);
  }
  inSearch_ = false;
  searchDropped_ = false;
}

void Trace::BeginList(ListRole role, const RuleList* rules, const void* owner) {
  list_ = nullptr;
  if (inSearch_) {
    if (searchDropped_) return;
    TracedSearch& search = CurrentStep().searches.back();
    if (role == ListRole::kGate || search.tried.empty()) {
      search.tried.emplace_back();
      list_ = &search.tried.back().gate;
    } else {
      list_ = &search.tried.back().entries.emplace_back();
    }
  } else {
    list_ = &CurrentStep().evaluations.emplace_back();
  }
  list_->rules = rules;
  list_->role = role;
  list_->owner = owner;
}

void Trace::RuleOutcome(const Rule& rule, bool holds, const RuleElement& element) {
  if (list_ == nullptr || rules_ >= kMaxRules) {
    ++omittedRules_;
    return;
  }
  TracedRule traced;
  traced.rule = &rule;
  traced.holds = holds;
  traced.kind = element.kind;
  traced.position = element.position;
  traced.sum = element.sum;
  if (element.value != nullptr) traced.value = *element.value;
  list_->rulesTried.push_back(std::move(traced));
  ++rules_;
}

void Trace::EndList(bool holds) {
  if (list_ == nullptr) return;
  list_->holds = holds;
  list_ = nullptr;
  if (inSearch_) return;
  size_t rules;
  if (FoldLast(&CurrentStep().evaluations, &rules)) rules_ -= rules;
}

void Trace::CheckFailed(const Episode& record, const ValidationCheck& check,
                        const std::string& value, int64_t position, bool blank,
                        const std::string& replacement) {
  if (checks_ >= kMaxChecks) {
    ++omittedChecks_;
    return;
  }
  ++checks_;
  TracedCheck traced;
  traced.item = check.item;
  traced.list = check.listName;
  traced.value = value;
  traced.position = position;
  traced.blank = blank;
  traced.replacement = replacement;
  RecordOf(record).checks.push_back(std::move(traced));
}

void Trace::TkbChoice(const Episode& record, const TkbCandidate* candidates, size_t count,
                      ItemId taken, TkbChoiceOutcome outcome) {
  TracedChoice choice;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view value = record.FieldOrEmpty(candidates[i].item);
    if (value.empty()) continue;
    choice.candidates.push_back(
        TracedCandidate{candidates[i].item, std::string(value), candidates[i].flag});
  }
  choice.taken = taken;
  choice.outcome = outcome;
  RecordOf(record).choice = std::move(choice);
}

void Trace::DiagnosisCompared(const Episode& episode, const std::string& code,
                              const int32_t* rank) {
  ComparedDiagnosis compared;
  compared.episode = EpisodeNumber(episode);
  compared.code = code;
  if (rank != nullptr) compared.rank = *rank;
  compared_.push_back(std::move(compared));
}

void Trace::ReportingEpisode(const Spell& spell, const Episode& reporting, const char* by,
                             const std::string* procedure, int32_t position, int32_t rank) {
  TracedReporting traced;
  traced.episode = EpisodeNumber(reporting);
  traced.by = by;
  if (procedure != nullptr) traced.procedure = *procedure;
  traced.position = position;
  traced.rank = rank;
  traced.diagnoses = std::move(compared_);
  compared_.clear();
  if (const TextList* diagnoses = spell.FindArrayField(ItemId::kDiagnosis)) {
    traced.mergedDiagnosis = *diagnoses;
  }
  if (const TextList* procedures = spell.FindArrayField(ItemId::kProcedure)) {
    traced.mergedProcedure = *procedures;
  }
  RecordOf(spell).reporting = std::move(traced);
}

void Trace::Finish(const Spell& spell) {
  std::vector<TracedRecord> ordered;
  ordered.reserve(spell.episodes.size() + 1);
  auto take = [&](const Episode& record) {
    TracedRecord traced = std::move(RecordOf(record));
    traced.id = std::string(record.FieldOrEmpty(ItemId::kId));
    traced.success = record.success;
    if (traced.choice) {
      traced.choice->tkb = std::string(record.FieldOrEmpty(ItemId::kTKB));
      traced.choice->flag = std::string(record.FieldOrEmpty(ItemId::kGroupingMethodFlag));
    }
    if (!record.success) {
      for (const GroupingError& error : record.errors) traced.reasons.push_back(ErrorReason(error));
    }
    if (record.FieldOrEmpty(ItemId::kTKB) == kUngroupable) {
      std::string reason = "the TKB is UZ01Z";
      if (traced.choice && traced.choice->outcome != TkbChoiceOutcome::kTaken) {
        reason.append(": ").append(TkbChoiceReason(traced.choice->outcome));
      }
      traced.reasons.push_back(std::move(reason));
    }
    ordered.push_back(std::move(traced));
  };
  for (const Episode& episode : spell.episodes) take(episode);
  take(spell);
  TracedRecord& spellRecord = ordered.back();
  spellRecord.spell = true;
  spellRecord.episode = 0;
  std::vector<std::string> reasons;
  for (size_t i = 0; i < spell.episodes.size(); ++i) {
    if (!spell.episodes[i].success) {
      reasons.push_back("episode " + std::to_string(i + 1) + " did not group");
    }
  }
  // A spell reported through one of its episodes has that episode's TKB.
  const size_t reporting = EpisodeNumber(*spell.reportingEpisode);
  if (reporting > 0 && spell.reportingEpisode->FieldOrEmpty(ItemId::kTKB) == kUngroupable) {
    reasons.push_back("episode " + std::to_string(reporting) +
                      " reports the spell, and its TKB is UZ01Z");
  }
  if (!spell.success || !reasons.empty()) {
    reasons.insert(reasons.end(), spellRecord.reasons.begin(), spellRecord.reasons.end());
    spellRecord.reasons = std::move(reasons);
  }
  records_ = std::move(ordered);
  recordKeys_.clear();
  currentRecord_ = SIZE_MAX;
}

}  // namespace tkb
