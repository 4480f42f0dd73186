#include "modes/apc/spell_builder.h"

#include <cstdint>
#include <string>

#include "modes/apc/procedure_step.h"
#include "modes/apc/spell_items.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

// The rank of a reporting episode that no diagnosis can displace.
constexpr int32_t kImposedRank = 9999;
// A dominant procedure above this "ProcHier" value imposes its episode as the reporting one.
constexpr int32_t kProcedureRankThatImposes = 2;

bool AnyIn(const ValueList* list, const TextList& codes) {
  for (const std::string& code : codes) {
    if (Contains(list, code)) return true;
  }
  return false;
}

void Copy(const Episode& from, Spell& to, const char* name) {
  to.SetField(name, from.FieldOrEmpty(name));
}

// Blanks the repeats of the primary diagnosis and, when `blankPnco`, every diagnosis in `pnco`,
// the primary included. Blanked elements keep their places.
void BlankDiagnoses(const ValueList* pnco, bool blankPnco, TextList* diagnoses) {
  if (diagnoses->empty()) return;
  const std::string primary = diagnoses->front();
  for (size_t i = 0; i < diagnoses->size(); ++i) {
    std::string& code = (*diagnoses)[i];
    if (i > 0 && code == primary) {
      code.clear();
    } else if (blankPnco && Contains(pnco, code)) {
      code.clear();
    }
  }
}

}  // namespace

void MergeProcedures(Spell& spell) {
  TextList& merged = spell.ArrayField("Procedure");
  TextList& mergedOld = spell.ArrayField("ProcedureOld");
  const size_t count = spell.episodes.size();
  for (size_t i = 0; i < count; ++i) {
    Episode* episode = &spell.episodes[i];
    if (const TextList* procedures = episode->FindArrayField("Procedure")) {
      bool pendingBlank = false;
      for (const std::string& code : *procedures) {
        if (code.empty()) {
          pendingBlank = true;
          continue;
        }
        if (pendingBlank) {
          merged.emplace_back();
          spell.procedureEpisodes.push_back(episode);
          pendingBlank = false;
        }
        merged.push_back(code);
        spell.procedureEpisodes.push_back(episode);
      }
    }
    if (i + 1 < count) {
      merged.emplace_back("|");
      spell.procedureEpisodes.push_back(episode);
    }
    if (const TextList* old = episode->FindArrayField("ProcedureOld")) {
      mergedOld.insert(mergedOld.end(), old->begin(), old->end());
    }
  }
}

bool SpellBuilder::Initialise(const ReferenceDataStore& store) {
  procedureRanks_ = diagnosisRanks_ = pnco_ = nullptr;
  const ValueList* procedureRanks = store.FindList("ProcHier");
  if (procedureRanks == nullptr) return false;
  const ValueList* diagnosisRanks = store.FindList("DiagHier");
  if (diagnosisRanks == nullptr) return false;
  const ValueList* pnco = store.FindList("PNCO");
  if (pnco == nullptr) return false;
  procedureRanks_ = procedureRanks;
  diagnosisRanks_ = diagnosisRanks;
  pnco_ = pnco;
  return true;
}

Episode* SpellBuilder::ImposedReportingEpisode(Spell& spell, int32_t* rank) const {
  Episode* imposed = nullptr;
  int32_t position = 0;
  const std::string* dominant =
      FindDominantCode(spell.ArrayField("Procedure"), *procedureRanks_, &position);
  // A spell-level "Procedure" supplied in the request stays in front of the merged codes, so
  // the entries of `procedureEpisodes` no longer line up with the list; a position past their
  // end names no episode and must not be read.
  if (dominant != nullptr && *FindValue(procedureRanks_, *dominant) > kProcedureRankThatImposes &&
      static_cast<size_t>(position) < spell.procedureEpisodes.size()) {
    imposed = spell.procedureEpisodes[position];
    *rank = kImposedRank;
  }
  const Episode& first = spell.episodes.front();
  if (!first.FieldOrEmpty("TraumaTKB").empty()) {
    imposed = &spell.episodes.front();
    *rank = kImposedRank;
  }
  return imposed;
}

bool SpellBuilder::Run(Spell& spell) const {
  if (procedureRanks_ == nullptr || diagnosisRanks_ == nullptr || pnco_ == nullptr) return false;
  if (spell.episodes.empty()) {
    spell.AddError(GroupingError("SPELL", "Zero episode spell"));
    return false;
  }
  TextList& diagnoses = spell.ArrayField("Diagnosis");
  TextList& unbundled = spell.ArrayField("UnbundledTKB");

  const Episode& first = spell.episodes.front();
  Copy(first, spell, "ADMIMETH");
  Copy(first, spell, "ADMISORC");
  spell.SetField("PSSCLASSPAT", first.FieldOrEmpty("CLASSPAT"));
  spell.SetField("PSSAge", first.FieldOrEmpty("Age"));

  int32_t rank = -1;
  Episode* reporting = ImposedReportingEpisode(spell, &rank);

  // The diagnoses of the episode that reports the spell head the merged list; an episode whose
  // primary diagnosis outranks every earlier one takes over as the reporting episode.
  const TextList noDiagnoses;
  bool everyEpisodePnco = true;  // so far every episode has a diagnosis in "PNCO"
  int64_t length = 0, receivedLength = 0, criticalCareDays = 0;
  for (Episode& episode : spell.episodes) {
    const TextList* found = episode.FindArrayField("Diagnosis");
    const TextList& episodeDiagnoses = found != nullptr ? *found : noDiagnoses;
    if (const TextList* episodeUnbundled = episode.FindArrayField("UnbundledTKB")) {
      unbundled.insert(unbundled.end(), episodeUnbundled->begin(), episodeUnbundled->end());
    }
    if (episodeDiagnoses.empty()) {
      if (diagnoses.empty()) diagnoses.emplace_back();
    } else {
      const int32_t* value =
          rank < kImposedRank ? FindValue(diagnosisRanks_, episodeDiagnoses.front()) : nullptr;
      bool atFront = &episode == reporting;
      if (value != nullptr && *value > rank) {
        reporting = &episode;
        rank = *value;
        atFront = true;
      }
      diagnoses.insert(atFront ? diagnoses.begin() : diagnoses.end(), episodeDiagnoses.begin(),
                       episodeDiagnoses.end());
    }
    if (everyEpisodePnco && !AnyIn(pnco_, episodeDiagnoses)) everyEpisodePnco = false;
    length += ParseIntLenient(episode.FieldOrEmpty("EpiDur"));
    receivedLength += ParseIntLenient(episode.FieldOrEmpty("EpiDurValue"));
    criticalCareDays += ParseIntLenient(episode.FieldOrEmpty("CRITICALCAREDAYS"));
  }
  if (reporting == nullptr) reporting = &spell.episodes.front();
  reporting->SetField("SpellReportFlag", "1");

  for (const char* name : {"Age", "SEX", "CLASSPAT", "MAINSPEF", "TRETSPEF", "NEOCARE"}) {
    Copy(*reporting, spell, name);
  }
  if (const TextList* primary = reporting->FindArrayField("Diagnosis")) {
    if (!primary->empty()) spell.AddField("PDiag", (*primary)[0]);
    if (primary->size() >= 2) spell.AddField("SDiag", (*primary)[1]);
  }
  const Episode& last = spell.episodes.back();
  Copy(last, spell, "DISMETH");
  Copy(last, spell, "DISDEST");

  BlankDiagnoses(pnco_, !everyEpisodePnco, &diagnoses);

  spell.SetField("EpiDur", ToText(length));
  spell.SetField("SpellEpiDurValue", ToText(receivedLength));
  spell.SetField("CRITICALCAREDAYS", ToText(criticalCareDays));
  spell.SetField("SpellReportingEpiDur", ReportingLength(length, spell.FieldOrEmpty("CLASSPAT")));
  return true;
}

}  // namespace tkb
