// SpellLookAhead starts fetching, before an admitted care spell is grouped, the reference data its
// diagnosis and procedure codes will be looked up in: their slots in the trigger tables, the
// validation lists and the hierarchies, then the group lists found there, their entries and rule
// lists. Grouping reaches each of these one after another, and each is a cache miss that waits for
// the one before it; fetched together ahead of time, the misses overlap. (Going further, to the
// codes' slots in the value lists the rules test, fetched far more than the rules ever read, and
// was slower; so was following only the codes the steps search first.)
//
// It is a hint only. It reads the store and the spell and changes neither, reports nothing to the
// explanation, and a spell groups to the same bytes whether or not it ran. The tables it warms are
// those the admitted care steps look codes up in (diagnosis_step.cc, procedure_step.cc,
// pbc_step.cc, trauma_step.cc, the episode validator and the spell builder); one the data lacks is
// skipped, and a table named here that no step uses would only cost time.
//
// It keeps pointers into the store, like the steps: bind it after every load (Initialise), and
// Unbind it when the mode's other steps are unbound. Copying is disabled for the same reason.
#ifndef TKBGROUP_MODES_APC_SPELL_LOOK_AHEAD_H_
#define TKBGROUP_MODES_APC_SPELL_LOOK_AHEAD_H_

#include <cstddef>
#include <string>

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;

class SpellLookAhead {
 public:
  SpellLookAhead() = default;
  SpellLookAhead(const SpellLookAhead&) = delete;
  SpellLookAhead& operator=(const SpellLookAhead&) = delete;

  // Binds the tables the store has; always true (a missing table only goes unwarmed).
  bool Initialise(const ReferenceDataStore& store);
  void Unbind();
  // How many of the tables it names the store had at the last Initialise.
  size_t BoundTables() const;

  // Starts the fetches for every episode's codes; does nothing while unbound.
  void Run(const Spell& spell) const;

 private:
  // The codes of a spell that are looked up: at most this many (a larger spell warms its first).
  static constexpr size_t kMaxCodes = 48;
  static constexpr size_t kMaxGroupLists = 64;
  struct Code {
    const std::string* text;
    bool diagnosis;
  };
  struct CodeTables {
    TriggerTableRef triggers[3];
    ShortTextIndex<bool>::View validation;
    ShortTextIndex<int32_t>::View hierarchy;
  };

  const CodeTables& TablesOf(const Code& code) const {
    return code.diagnosis ? diagnosisTables_ : procedureTables_;
  }
  size_t CollectCodes(const Spell& spell, Code* codes) const;

  bool bound_ = false;
  CodeTables diagnosisTables_;
  CodeTables procedureTables_;
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_SPELL_LOOK_AHEAD_H_
