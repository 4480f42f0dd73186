// TraceSink is where the grouping path reports what it decided, for the explanation of one
// request (CS_ProcessExplained). The recording points sit in the shared places: the trigger table
// lookup, the rule engine's evaluation of rule lists, the validators, the admitted care TKB choice
// and the spell builder's choice of the reporting episode; the mode processors mark where each
// step begins and ends (TracedStep), and the sink takes what a step wrote from the record itself.
//
// No sink is active unless an explaining call installs one (TraceScope), so a recording point of
// an ordinary grouping costs one test of a null pointer. The sink is process-wide rather than
// passed along because the library's calls are serialised by contract (one processor per process,
// one call at a time), and passing it would change the signature of every step and rule function.
//
// Everything a sink is handed (records, rules, trigger entries) is valid only during the call.
#ifndef TKBGROUP_EXPLAIN_TRACE_SINK_H_
#define TKBGROUP_EXPLAIN_TRACE_SINK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/episode.h"
#include "refdata/store_memory.h"

namespace tkb {

// The records of the store, declared here so that the store's own lookups may report to the sink.
struct Rule;
struct TriggerEntry;
struct TriggerGroup;
struct ValidationCheck;
template <typename Mapped>
class TextMap;
using RuleList = StoreVector<Rule>;
using TriggerGroupList = StoreVector<TriggerGroup>;
using TriggerTable = TextMap<TriggerGroupList>;

// What decided one rule: the element that made it hold (or, for a rule that failed, the value it
// tested where there was one), or the sum a summing rule reached.
struct RuleElement {
  enum class Kind { kNone, kElement, kSum };
  Kind kind = Kind::kNone;
  int64_t position = 0;  // from 1 in a list item, 0 for a single-valued item
  const std::string* value = nullptr;
  int64_t sum = 0;
};

// A TKB candidate of the admitted care choice, in order of precedence, with the flag it gives.
struct TkbCandidate {
  ItemId item;
  const char* flag;
};

enum class TkbChoiceOutcome { kTaken, kErrors, kChapterU, kNoCandidate };

class TraceSink {
 public:
  virtual ~TraceSink() = default;

  // A step of a mode begins or ends on `record`; a step begun inside another is part of it.
  virtual void BeginStep(const Episode& record, const char* name) = 0;
  virtual void EndStep() = 0;

  // A trigger table was asked for `value`; `groups` is what it held (null: nothing).
  virtual void TriggerLookup(const TriggerTable* table, const std::string& value,
                             const TriggerGroupList* groups) = 0;
  // A trigger search over `groups` begins and ends; in between come the gates and entries tried.
  virtual void BeginSearch(const TriggerGroupList* groups) = 0;
  virtual void EndSearch(const TriggerEntry* match) = 0;
  // The rule list of a group's gate, of an entry, or (outside a search) one evaluated on its own
  // begins; its rules follow in order, then the list's outcome.
  enum class ListRole { kGate, kEntry, kOwn };
  virtual void BeginList(ListRole role, const RuleList* rules, const void* owner) = 0;
  virtual void RuleOutcome(const Rule& rule, bool holds, const RuleElement& element) = 0;
  virtual void EndList(bool holds) = 0;

  // A validation check failed on `record`: `position` is -1 for a single-valued item;
  // `replacement` is what the value became ("" when it was kept).
  virtual void CheckFailed(const Episode& record, const ValidationCheck& check,
                           const std::string& value, int64_t position, bool blank,
                           const std::string& replacement) = 0;

  // The admitted care choice of the TKB among `candidates` (`count` of them) on `record`.
  virtual void TkbChoice(const Episode& record, const TkbCandidate* candidates, size_t count,
                         ItemId taken, TkbChoiceOutcome outcome) = 0;

  // The spell builder's reporting episode: `by` is "trauma", "procedure", "diagnosis" or
  // "first"; for "procedure" the dominant code, its position from 0 in the merged list and its
  // rank. DiagnosisCompared comes once for each episode's primary diagnosis it weighed (`rank`
  // null when the hierarchy lacks it), before ReportingEpisode.
  virtual void DiagnosisCompared(const Episode& episode, const std::string& code,
                                 const int32_t* rank) = 0;
  virtual void ReportingEpisode(const Spell& spell, const Episode& reporting, const char* by,
                                const std::string* procedure, int32_t position, int32_t rank) = 0;
};

namespace trace_internal {
inline TraceSink* activeSink = nullptr;
}  // namespace trace_internal

// The sink of the explaining call in progress, or null.
inline TraceSink* ActiveTraceSink() { return trace_internal::activeSink; }

// Installs `sink` for its lifetime and restores the earlier one after.
class TraceScope {
 public:
  explicit TraceScope(TraceSink* sink) : previous_(trace_internal::activeSink) {
    trace_internal::activeSink = sink;
  }
  ~TraceScope() { trace_internal::activeSink = previous_; }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  TraceSink* const previous_;
};

// Marks one step of a mode on `record` for its lifetime; nothing without a sink.
class TracedStep {
 public:
  TracedStep(const Episode& record, const char* name) : sink_(ActiveTraceSink()) {
    if (sink_ != nullptr) sink_->BeginStep(record, name);
  }
  ~TracedStep() {
    if (sink_ != nullptr) sink_->EndStep();
  }
  TracedStep(const TracedStep&) = delete;
  TracedStep& operator=(const TracedStep&) = delete;

 private:
  TraceSink* const sink_;
};

// Runs `run` as the step `name` of `record`.
template <typename Run>
void RunStep(const char* name, const Episode& record, Run run) {
  TracedStep step(record, name);
  run();
}

}  // namespace tkb

#endif  // TKBGROUP_EXPLAIN_TRACE_SINK_H_
