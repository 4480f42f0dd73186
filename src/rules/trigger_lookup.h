// TriggerLookup is what a grouping step is built from: a trigger table of the store, or the
// groups of one fixed trigger value in it, bound to the rule engine that searches it. Every
// search a step makes goes through Find, so what happens at a search happens in one place.
//
// What the steps keep. A step of a mode, and each lookup it holds, keeps references to the mode's
// RuleEngine (and CodeBlanker) and into the ReferenceDataStore from one Initialise to the next;
// nothing else. Every Initialise first drops what the step held and then looks up afresh (Bind,
// BindInFull); a step is either bound in full or unbound, so a call that fails leaves it unbound,
// never pointing into a store that has been cleared and reloaded since. Unbound is the step's "not
// initialised" state: it searches nothing, and its Run gives the result its header names for that
// state. The mode must bind its steps again after every reload (StepBinder leaves every step after
// a failure unbound as well) and keep its engine and blanker alive as long as the steps. Copying is
// disabled: a copy would be a second holder of the same references (a move leaves its source
// unbound).
#ifndef TKBGROUP_RULES_TRIGGER_LOOKUP_H_
#define TKBGROUP_RULES_TRIGGER_LOOKUP_H_

#include <string>
#include <string_view>
#include <utility>

#include "explain/trace_sink.h"
#include "records/episode.h"
#include "refdata/reference_data.h"
#include "rules/rule_engine.h"

namespace tkb {

class ReferenceDataStore;

// True for a TKB of chapter "U", the error groups ("UZ01Z" among them).
inline bool IsChapterU(std::string_view tkb) { return !tkb.empty() && tkb.front() == 'U'; }

class TriggerLookup {
 public:
  TriggerLookup() = default;
  TriggerLookup(const TriggerLookup&) = delete;
  TriggerLookup& operator=(const TriggerLookup&) = delete;
  // A move leaves `other` unbound, so that the references still have one holder.
  TriggerLookup(TriggerLookup&& other) noexcept { *this = std::move(other); }
  TriggerLookup& operator=(TriggerLookup&& other) noexcept {
    engine_ = other.engine_;
    table_ = other.table_;
    valueGroups_ = other.valueGroups_;
    if (&other != this) other.Unbind();
    return *this;
  }

  // Drops what the lookup held, then binds it to `engine` and the store's trigger table of `key`
  // and `triggerItem`, searched by value. False, leaving it unbound, when the store lacks it.
  bool Bind(const RuleEngine& engine, const ReferenceDataStore& store, const std::string& key,
            const std::string& triggerItem);
  bool Bind(const RuleEngine& engine, const ReferenceDataStore& store, const std::string& key,
            ItemId triggerItem);
  // The same, bound to the groups of the one trigger value `value` of that table, which Find
  // without a value searches. False, leaving it unbound, when the table or the value is absent.
  bool BindValue(const RuleEngine& engine, const ReferenceDataStore& store, const std::string& key,
                 const std::string& triggerItem, const std::string& value);
  void Unbind();
  bool bound() const { return engine_ != nullptr; }

  // Searches the groups of `value` in the bound table with RuleEngine::FindTrigger: the first
  // entry whose rules hold. False, with both members of *match null, when the lookup is unbound
  // or bound to one value, when `value` has no groups, or when no entry holds.
  bool Find(Episode& record, const std::string& value, TriggerMatch* match,
            bool dgvpMode = false) const {
    const TriggerGroupList* groups = table_.Find(value);
    if (ActiveTraceSink() != nullptr) ReportTriggerLookup(table_, value, groups);
    return Search(record, groups, dgvpMode, match);
  }
  // The same over the groups of the value the lookup was bound to (BindValue).
  bool Find(Episode& record, TriggerMatch* match, bool dgvpMode = false) const {
    return Search(record, valueGroups_, dgvpMode, match);
  }

 private:
  bool Search(Episode& record, const TriggerGroupList* groups, bool dgvpMode,
              TriggerMatch* match) const {
    if (engine_ == nullptr) {
      *match = TriggerMatch();
      return false;
    }
    return engine_->FindTrigger(record, groups, dgvpMode, match);
  }

  const RuleEngine* engine_ = nullptr;
  TriggerTableRef table_;                          // null when unbound or bound to one value
  const TriggerGroupList* valueGroups_ = nullptr;  // null unless bound to one value
};

// Binds `step` in full or not at all: it is unbound first, then `bindAll` (true when it found
// and bound everything) runs, and a step whose bindAll failed part-way is unbound again. Every
// step that keeps more than one lookup or list initialises through this.
template <typename Step, typename BindAll>
bool BindInFull(Step& step, BindAll bindAll) {
  step.Unbind();
  if (bindAll()) return true;
  step.Unbind();
  return false;
}

// Binds a mode's steps in their order of use: a step is bound while every step before it bound,
// and from the first failure on each later step is unbound instead, so that a failed preparation
// leaves no step holding references into an earlier store. A step given to Bind has
// Initialise(args...) and Unbind(); a TriggerLookup the mode holds itself is bound with its own
// Bind(args...).
class StepBinder {
 public:
  // `ready` false (the mode's engine failed, say) unbinds every step given.
  explicit StepBinder(bool ready = true) : ok_(ready) {}
  StepBinder(const StepBinder&) = delete;
  StepBinder& operator=(const StepBinder&) = delete;

  template <typename Step, typename... Args>
  StepBinder& Bind(Step& step, const Args&... args) {
    if (ok_) {
      ok_ = Initialise(step, args...);
    } else {
      step.Unbind();
    }
    return *this;
  }

  // True when every step bound.
  bool ok() const { return ok_; }

 private:
  template <typename Step, typename... Args>
  static bool Initialise(Step& step, const Args&... args) {
    return step.Initialise(args...);
  }
  template <typename... Args>
  static bool Initialise(TriggerLookup& lookup, const Args&... args) {
    return lookup.Bind(args...);
  }

  bool ok_;
};

}  // namespace tkb

#endif  // TKBGROUP_RULES_TRIGGER_LOOKUP_H_
