// The assembly of a spell of several episodes into the spell's own record, which admitted care
// then groups like an episode.
//
// MergeProcedures gathers the episodes' procedures into the spell's "Procedure" and
// "ProcedureOld" lists and records in `procedureEpisodes` the episode each merged element came
// from. SpellBuilder then chooses the reporting episode (marked "SpellReportFlag" "1"), merges the
// diagnoses with that episode's first, copies the admission, discharge and patient items, gathers
// the unbundled TKBs and sums the lengths.
//
// Both work on one Spell in place and keep nothing of it. The pointers they write into the spell
// (`procedureEpisodes`) refer into its own episode list.
#ifndef TKBGROUP_MODES_APC_SPELL_BUILDER_H_
#define TKBGROUP_MODES_APC_SPELL_BUILDER_H_

#include <cstdint>
#include <string>

#include "records/episode.h"
#include "refdata/reference_data.h"

namespace tkb {

class ReferenceDataStore;

// Appends every episode's "Procedure" to the spell's "Procedure" (a run of blank elements before
// a code becomes one blank element, blank elements at the end of an episode are dropped, and "|"
// separates consecutive episodes) and every episode's "ProcedureOld" to the spell's
// "ProcedureOld". For each element appended to "Procedure", the episode it came from is appended
// to `procedureEpisodes`. Both spell lists are created empty when absent.
void MergeProcedures(Spell& spell);

class SpellBuilder {
 public:
  SpellBuilder() = default;
  SpellBuilder(const SpellBuilder&) = delete;
  SpellBuilder& operator=(const SpellBuilder&) = delete;

  // Takes the value lists "ProcHier", "DiagHier" and "PNCO"; false, leaving the builder unbound
  // (rules/trigger_lookup.h says what it keeps), when one is absent.
  bool Initialise(const ReferenceDataStore& store);
  void Unbind();

  // Builds the spell's own record from its episodes (after MergeProcedures): the admission items
  // of the first episode, the unbundled TKBs of all, the merged diagnoses with the reporting
  // episode, that episode's items, the discharge items of the last, the summed lengths. False
  // when the builder is unbound, or when the spell has no episodes (the error "Zero episode spell"
  // is then recorded and nothing else written).
  bool Run(Spell& spell) const;

 private:
  // What chose the reporting episode, for the explanation.
  struct ReportingReason {
    const char* by = "first";
    const std::string* procedure = nullptr;
    int32_t position = 0;
    int32_t rank = 0;
  };
  // The reporting episode that the procedures or the first episode's trauma candidate impose, or
  // null; *rank becomes 9999 when one is imposed, and *why says which imposed it.
  Episode* ImposedReportingEpisode(Spell& spell, int32_t* rank, ReportingReason* why) const;
  // Merges every episode's diagnoses into the spell's "Diagnosis", the reporting episode's in
  // front, and gives that episode: the one imposed, else the first whose primary diagnosis
  // outranks ("DiagHier") every earlier one, else the first; *why says which. Repeats of the
  // primary are then blanked, and so are the "PNCO" codes unless every episode has one.
  Episode& MergeDiagnoses(Spell& spell, ReportingReason* why) const;

  const ValueList* procedureRanks_ = nullptr;  // "ProcHier"
  const ValueList* diagnosisRanks_ = nullptr;  // "DiagHier"
  const ValueList* pnco_ = nullptr;            // "PNCO": only membership counts
};

}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_SPELL_BUILDER_H_
