#include "modes/apc/spell_builder.h"

#include <cstdint>
#include <string>

#include "explain/trace_sink.h"
#include "modes/apc/procedure_step.h"
#include "modes/apc/spell_items.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"
#include "rules/trigger_lookup.h"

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

void Copy(const Episode& from, Spell& to, ItemId name) {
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

void CopyAdmissionItems(Spell& spell) {
  const Episode& first = spell.episodes.front();
  Copy(first, spell, ItemId::kADMIMETH);
  Copy(first, spell, ItemId::kADMISORC);
  spell.SetField(ItemId::kPSSCLASSPAT, first.FieldOrEmpty(ItemId::kCLASSPAT));
  spell.SetField(ItemId::kPSSAge, first.FieldOrEmpty(ItemId::kAge));
}

void GatherUnbundledTkbs(Spell& spell) {
  TextList& unbundled = spell.ArrayField(ItemId::kUnbundledTKB);
  for (const Episode& episode : spell.episodes) {
    if (const TextList* episodeUnbundled = episode.FindArrayField(ItemId::kUnbundledTKB)) {
      unbundled.insert(unbundled.end(), episodeUnbundled->begin(), episodeUnbundled->end());
    }
  }
}

void CopyReportingItems(const Episode& reporting, Spell& spell) {
  for (ItemId name : {ItemId::kAge, ItemId::kSEX, ItemId::kCLASSPAT, ItemId::kMAINSPEF,
                      ItemId::kTRETSPEF, ItemId::kNEOCARE}) {
    Copy(reporting, spell, name);
  }
  if (const TextList* primary = reporting.FindArrayField(ItemId::kDiagnosis)) {
    if (!primary->empty()) spell.AddField(ItemId::kPDiag, (*primary)[0]);
    if (primary->size() >= 2) spell.AddField(ItemId::kSDiag, (*primary)[1]);
  }
}

void CopyDischargeItems(Spell& spell) {
  const Episode& last = spell.episodes.back();
  Copy(last, spell, ItemId::kDISMETH);
  Copy(last, spell, ItemId::kDISDEST);
}

// The spell's lengths are its episodes' summed; its reporting length needs its "CLASSPAT".
void SumLengths(Spell& spell) {
  int64_t length = 0, receivedLength = 0, criticalCareDays = 0;
  for (const Episode& episode : spell.episodes) {
    length += ParseIntLenient(episode.FieldOrEmpty(ItemId::kEpiDur));
    receivedLength += ParseIntLenient(episode.FieldOrEmpty(ItemId::kEpiDurValue));
    criticalCareDays += ParseIntLenient(episode.FieldOrEmpty(ItemId::kCRITICALCAREDAYS));
  }
  spell.SetField(ItemId::kEpiDur, ToText(length));
  spell.SetField(ItemId::kSpellEpiDurValue, ToText(receivedLength));
  spell.SetField(ItemId::kCRITICALCAREDAYS, ToText(criticalCareDays));
  spell.SetField(ItemId::kSpellReportingEpiDur,
                 ReportingLength(length, spell.FieldOrEmpty(ItemId::kCLASSPAT)));
}

}  // namespace

void MergeProcedures(Spell& spell) {
  TextList& merged = spell.ArrayField(ItemId::kProcedure);
  TextList& mergedOld = spell.ArrayField(ItemId::kProcedureOld);
  const size_t count = spell.episodes.size();
  for (size_t i = 0; i < count; ++i) {
    Episode* episode = &spell.episodes[i];
    if (const TextList* procedures = episode->FindArrayField(ItemId::kProcedure)) {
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
    if (const TextList* old = episode->FindArrayField(ItemId::kProcedureOld)) {
      mergedOld.insert(mergedOld.end(), old->begin(), old->end());
    }
  }
}

bool SpellBuilder::Initialise(const ReferenceDataStore& store) {
  return BindInFull(*this, [&] {
    procedureRanks_ = store.FindList("ProcHier");
    diagnosisRanks_ = store.FindList("DiagHier");
    pnco_ = store.FindList("PNCO");
    return procedureRanks_ != nullptr && diagnosisRanks_ != nullptr && pnco_ != nullptr;
  });
}

void SpellBuilder::Unbind() { procedureRanks_ = diagnosisRanks_ = pnco_ = nullptr; }

Episode* SpellBuilder::ImposedReportingEpisode(Spell& spell, int32_t* rank,
                                               ReportingReason* why) const {
  Episode* imposed = nullptr;
  int32_t position = 0;
  const std::string* dominant =
      FindDominantCode(spell.ArrayField(ItemId::kProcedure), *procedureRanks_, &position);
  // A spell-level "Procedure" supplied in the request stays in front of the merged codes, so
  // the entries of `procedureEpisodes` no longer line up with the list; a position past their
  // end names no episode and must not be read.
  if (dominant != nullptr && *FindValue(procedureRanks_, *dominant) > kProcedureRankThatImposes &&
      static_cast<size_t>(position) < spell.procedureEpisodes.size()) {
    imposed = spell.procedureEpisodes[position];
    *rank = kImposedRank;
    why->by = "procedure";
    why->procedure = dominant;
    why->position = position;
    why->rank = *FindValue(procedureRanks_, *dominant);
  }
  const Episode& first = spell.episodes.front();
  if (!first.FieldOrEmpty(ItemId::kTraumaTKB).empty()) {
    imposed = &spell.episodes.front();
    *rank = kImposedRank;
    why->by = "trauma";
  }
  return imposed;
}

bool SpellBuilder::Run(Spell& spell) const {
  if (pnco_ == nullptr) return false;
  if (spell.episodes.empty()) {
    spell.AddError(GroupingError("SPELL", "Zero episode spell"));
    return false;
  }
  CopyAdmissionItems(spell);
  GatherUnbundledTkbs(spell);
  ReportingReason why;
  Episode& reporting = MergeDiagnoses(spell, &why);
  reporting.SetField(ItemId::kSpellReportFlag, "1");
  if (TraceSink* sink = ActiveTraceSink()) {
    sink->ReportingEpisode(spell, reporting, why.by, why.procedure, why.position, why.rank);
  }
  CopyReportingItems(reporting, spell);
  CopyDischargeItems(spell);
  SumLengths(spell);
  return true;
}

Episode& SpellBuilder::MergeDiagnoses(Spell& spell, ReportingReason* why) const {
  int32_t rank = -1;
  Episode* reporting = ImposedReportingEpisode(spell, &rank, why);
  TraceSink* const sink = ActiveTraceSink();
  TextList& diagnoses = spell.ArrayField(ItemId::kDiagnosis);
  bool everyEpisodePnco = true;  // so far every episode has a diagnosis in "PNCO"
  for (Episode& episode : spell.episodes) {
    const TextList* episodeDiagnoses = episode.FindArrayField(ItemId::kDiagnosis);
    if (episodeDiagnoses == nullptr || episodeDiagnoses->empty()) {
      if (diagnoses.empty()) diagnoses.emplace_back();
      everyEpisodePnco = false;
      continue;
    }
    const int32_t* value =
        rank < kImposedRank ? FindValue(diagnosisRanks_, episodeDiagnoses->front()) : nullptr;
    if (sink != nullptr && rank < kImposedRank) {
      sink->DiagnosisCompared(episode, episodeDiagnoses->front(), value);
    }
    bool atFront = &episode == reporting;
    if (value != nullptr && *value > rank) {
      reporting = &episode;
      rank = *value;
      atFront = true;
      why->by = "diagnosis";
    }
    diagnoses.insert(atFront ? diagnoses.begin() : diagnoses.end(), episodeDiagnoses->begin(),
                     episodeDiagnoses->end());
    if (everyEpisodePnco && !AnyIn(pnco_, *episodeDiagnoses)) everyEpisodePnco = false;
  }
  BlankDiagnoses(pnco_, !everyEpisodePnco, &diagnoses);
  return reporting != nullptr ? *reporting : spell.episodes.front();
}

}  // namespace tkb
