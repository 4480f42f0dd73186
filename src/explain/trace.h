// Trace is the sink of one explaining call: it gathers, per record in grouping order, the checks
// that failed, each step with its trigger searches, rule lists and what it wrote, the TKB choice
// and, for a spell, how its reporting episode was chosen. WriteExplanation (plugin/) then writes
// it as the explanation document.
//
// The caller begins it with the parsed spell before grouping, installs it (TraceScope) around the
// mode's Process, and finishes it while the spell is still alive. The trace keeps pointers into
// the store's records (rules, rule lists, trigger entries), so it must be written within the
// call. It is bounded: past kMaxSearches searches, kMaxRules rules and kMaxChecks failed checks
// only counts go on, and a search or rule list evaluated again with the same outcome in the same
// step is counted, not repeated.
#ifndef TKBGROUP_EXPLAIN_TRACE_H_
#define TKBGROUP_EXPLAIN_TRACE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explain/trace_sink.h"
#include "records/episode.h"

namespace tkb {

struct TracedRule {
  const Rule* rule = nullptr;
  bool holds = false;
  RuleElement::Kind kind = RuleElement::Kind::kNone;
  int64_t position = 0;
  int64_t sum = 0;
  std::string value;  // a copy: later steps may blank or replace the element

  bool operator==(const TracedRule& other) const;
};

struct TracedList {
  const RuleList* rules = nullptr;
  TraceSink::ListRole role = TraceSink::ListRole::kOwn;
  const void* owner = nullptr;  // the TriggerGroup of a gate, the TriggerEntry of an entry
  bool holds = false;
  std::vector<TracedRule> rulesTried;
  uint32_t times = 1;

  bool operator==(const TracedList& other) const;
};

struct TracedGroup {
  TracedList gate;
  std::vector<TracedList> entries;

  bool operator==(const TracedGroup& other) const;
};

struct TracedSearch {
  const TriggerTable* table = nullptr;  // null: not looked up through a table in this step
  std::string value;
  bool lookedUp = false;
  bool searched = false;
  const TriggerGroupList* groups = nullptr;
  std::vector<TracedGroup> tried;
  const TriggerEntry* match = nullptr;
  uint32_t times = 1;

  bool operator==(const TracedSearch& other) const;
};

// One item as a record held it: absent, a text, a list of texts (an id may hold both).
struct ItemSnapshot {
  bool hasText = false;
  std::string text;
  bool hasList = false;
  TextList list;
};
struct ItemChange {
  ItemId item = ItemId::kNoItem;
  ItemSnapshot before;
  ItemSnapshot after;
};

struct StepTrace {
  const char* name = "";
  std::vector<TracedSearch> searches;
  std::vector<TracedList> evaluations;
  std::vector<ItemChange> wrote;
  std::vector<GroupingError> added;
};

struct TracedCheck {
  std::string item;
  std::string list;
  std::string value;
  int64_t position = -1;
  bool blank = false;
  std::string replacement;
};

struct TracedCandidate {
  ItemId item;
  std::string value;
  const char* flag;
};
// Why no TKB was taken: "errors", "chapter U candidate" or "no candidate"; "" for kTaken.
const char* TkbChoiceReason(TkbChoiceOutcome outcome);

struct TracedChoice {
  std::vector<TracedCandidate> candidates;
  ItemId taken = ItemId::kNoItem;
  TkbChoiceOutcome outcome = TkbChoiceOutcome::kNoCandidate;
  std::string tkb;
  std::string flag;
};

struct ComparedDiagnosis {
  size_t episode = 0;  // from 1
  std::string code;
  std::optional<int32_t> rank;
};
struct TracedReporting {
  size_t episode = 0;  // from 1
  const char* by = "";
  std::optional<std::string> procedure;
  int32_t position = 0;
  int32_t rank = 0;
  std::vector<ComparedDiagnosis> diagnoses;
  TextList mergedDiagnosis;
  TextList mergedProcedure;
};

struct TracedRecord {
  bool spell = false;
  size_t episode = 0;  // from 1; 0 for the spell's own record
  std::vector<TracedCheck> checks;
  std::vector<StepTrace> steps;
  std::optional<TracedChoice> choice;
  std::optional<TracedReporting> reporting;
  // Set by Finish.
  std::string id;
  bool success = false;
  std::vector<std::string> reasons;
};

class Trace : public TraceSink {
 public:
  static constexpr size_t kMaxSearches = 2000;
  static constexpr size_t kMaxRules = 20000;
  static constexpr size_t kMaxChecks = 2000;

  Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Starts the trace of `spell` grouped by `mode`; the spell must stay alive and in place until
  // Finish.
  void Begin(const Spell& spell, std::string mode);
  // Takes each record's final success and reasons and orders the records: every episode, then
  // the spell's own record.
  void Finish(const Spell& spell);

  const std::string& mode() const { return mode_; }
  const std::vector<TracedRecord>& records() const { return records_; }
  size_t omittedSearches() const { return omittedSearches_; }
  size_t omittedRules() const { return omittedRules_; }
  size_t omittedChecks() const { return omittedChecks_; }

  // TraceSink.
  void BeginStep(const Episode& record, const char* name) override;
  void EndStep() override;
  void TriggerLookup(const TriggerTable* table, const std::string& value,
                     const TriggerGroupList* groups) override;
  void BeginSearch(const TriggerGroupList* groups) override;
  void EndSearch(const TriggerEntry* match) override;
  void BeginList(ListRole role, const RuleList* rules, const void* owner) override;
  void RuleOutcome(const Rule& rule, bool holds, const RuleElement& element) override;
  void EndList(bool holds) override;
  void CheckFailed(const Episode& record, const ValidationCheck& check, const std::string& value,
                   int64_t position, bool blank, const std::string& replacement) override;
  void TkbChoice(const Episode& record, const TkbCandidate* candidates, size_t count, ItemId taken,
                 TkbChoiceOutcome outcome) override;
  void DiagnosisCompared(const Episode& episode, const std::string& code,
                         const int32_t* rank) override;
  void ReportingEpisode(const Spell& spell, const Episode& reporting, const char* by,
                        const std::string* procedure, int32_t position, int32_t rank) override;

 private:
  // The trace of `record`, created on first use; a record outside the spell counts as the one
  // of the step in progress.
  TracedRecord& RecordOf(const Episode& record);
  // The step in progress, or an unnamed one of the current record for events outside a step.
  StepTrace& CurrentStep();
  // Counts the last search of `step` into an earlier one of the step that is the same, if one
  // of the latest is.
  void DropRepeatedSearch(StepTrace& step);
  size_t EpisodeNumber(const Episode& episode) const;

  const Spell* spell_ = nullptr;
  std::string mode_;
  std::vector<TracedRecord> records_;
  std::vector<const Episode*> recordKeys_;  // beside records_
  size_t currentRecord_ = SIZE_MAX;
  // The step in progress: its record, whether one is open, the items and error count before it.
  const Episode* stepRecord_ = nullptr;
  size_t stepRecordIndex_ = 0;
  int stepDepth_ = 0;
  std::vector<ItemSnapshot> before_;
  size_t errorsBefore_ = 0;
  // The search in progress: recorded, or dropped past the bound.
  bool inSearch_ = false;
  bool searchDropped_ = false;
  bool lookupDropped_ = false;
  const TriggerGroupList* droppedLookup_ = nullptr;
  // The rule list in progress (always the last of its container, so the pointer stays valid
  // until it ends); null when none or not recorded.
  TracedList* list_ = nullptr;
  std::vector<ComparedDiagnosis> compared_;
  size_t searches_ = 0;
  size_t rules_ = 0;
  size_t omittedSearches_ = 0;
  size_t omittedRules_ = 0;
  size_t checks_ = 0;
  size_t omittedChecks_ = 0;
};

}  // namespace tkb

#endif  // TKBGROUP_EXPLAIN_TRACE_H_
