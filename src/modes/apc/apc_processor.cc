#include "modes/apc/apc_processor.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "explain/trace_sink.h"
#include "modes/apc/spell_items.h"
#include "records/convert.h"
#include "records/grouping_error.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

constexpr const char* kUngroupable = "UZ01Z";
constexpr const char* kUngroupedFlag = "U";

// The candidates in order of precedence, with the flag each gives.
using Candidate = TkbCandidate;
constexpr Candidate kCandidates[] = {
    {ItemId::kTraumaTKB, "M"}, {ItemId::kBurnTKB, "B"}, {ItemId::kProcTKB, "P"},
    {ItemId::kExceptTKB, "G"}, {ItemId::kDiagTKB, "D"},
};

void MarkUngroupable(Episode& record) {
  record.SetField(ItemId::kTKB, kUngroupable);
  record.SetField(ItemId::kGroupingMethodFlag, kUngroupedFlag);
}

// Sets "TKB" and "GroupingMethodFlag" from the first candidate the steps proposed. A record with
// errors, or for which some step proposed a chapter "U" TKB, is given none here; a record left
// without a TKB (none proposed and none supplied) becomes "UZ01Z".
void ChooseTkb(Episode& record) {
  if (record.errors.empty()) {
    const Candidate* chosen = nullptr;
    std::string_view chosenTkb;
    bool blocked = false;
    for (const Candidate& candidate : kCandidates) {
      std::string_view tkb = record.FieldOrEmpty(candidate.item);
      if (tkb.empty()) continue;
      if (IsChapterU(tkb)) blocked = true;
      if (chosen == nullptr) {
        chosen = &candidate;
        chosenTkb = tkb;
      }
    }
    if (chosen != nullptr && !blocked) {
      record.SetField(ItemId::kTKB, chosenTkb);
      record.SetField(ItemId::kGroupingMethodFlag, chosen->flag);
    }
    if (TraceSink* sink = ActiveTraceSink()) {
      const TkbChoiceOutcome outcome = chosen == nullptr ? TkbChoiceOutcome::kNoCandidate
                                       : blocked         ? TkbChoiceOutcome::kChapterU
                                                         : TkbChoiceOutcome::kTaken;
      sink->TkbChoice(record, kCandidates, std::size(kCandidates),
                      outcome == TkbChoiceOutcome::kTaken ? chosen->item : ItemId::kNoItem,
                      outcome);
    }
  } else if (TraceSink* sink = ActiveTraceSink()) {
    sink->TkbChoice(record, kCandidates, std::size(kCandidates), ItemId::kNoItem,
                    TkbChoiceOutcome::kErrors);
  }
  if (record.FieldOrEmpty(ItemId::kTKB).empty()) MarkUngroupable(record);
}

// The episode's length less its critical care, rehabilitation and SPC days ("EpiDur",
// "EpiDurArray", "ReportingEpiDur"). Taken in 64 bits, so no day counts can overflow it.
void SetAdjustedLength(Episode& episode) {
  int64_t length = ParseIntLenient(episode.Field(ItemId::kEpiDur));
  const std::string& criticalCareDays = episode.Field(ItemId::kCRITICALCAREDAYS);
  const std::string& rehabilitationDays = episode.Field(ItemId::kREHABILITATIONDAYS);
  const std::string& spcDays = episode.Field(ItemId::kSPCDAYS);
  length -= ParseIntLenient(criticalCareDays);
  length -= ParseIntLenient(rehabilitationDays);
  length -= ParseIntLenient(spcDays);
  if (length < 0) length = 0;

  const std::string lengthText = ToText(length);
  episode.SetField(ItemId::kEpiDur, lengthText);
  TextList& durations = episode.ArrayField(ItemId::kEpiDurArray);
  durations.reserve(durations.size() + 4);
  durations.push_back(lengthText);
  durations.push_back(criticalCareDays);
  durations.push_back(rehabilitationDays);
  durations.push_back(spcDays.empty() ? std::string("0") : spcDays);
  episode.SetField(ItemId::kReportingEpiDur,
                   ReportingLength(length, episode.FieldOrEmpty(ItemId::kCLASSPAT)));
}

// The errors of the diagnosis and procedure steps describe the merged record's codes, which the
// episodes already reported; the spell keeps every other error.
bool IsCodingError(const GroupingError& error) {
  switch (error.message) {
    case kInvalidPrimaryDiagnosis:
    case kPoorlyCodedPrimaryDiagnosis:
    case kInvalidProcedure:
    case kPoorlyCodedProcedure:
    case kDiagnosisConflictsWithAge:
    case kDiagnosisConflictsWithSite:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool APCProcessor::Initialise(const ReferenceDataStore& store) {
  BuildValidators(store);
  StepBinder steps(engine_.Initialise(store));
  steps.Bind(blanker_, store)
      .Bind(codeDeleteLogic_, engine_, store, blanker_)
      .Bind(unbundledStep_, engine_, store, blanker_)
      .Bind(spcStep_, engine_, store)
      .Bind(burnsStep_, engine_, store)
      .Bind(traumaStep_, engine_, store)
      .Bind(procedureStep_, engine_, store)
      .Bind(globalExceptionStep_, engine_, store)
      .Bind(diagnosisStep_, engine_, store)
      .Bind(episodePbcStep_, engine_, store)
      .Bind(spellBuilder_, store)
      .Bind(bpStep_, engine_, store)
      .Bind(spellPbcStep_, engine_, store)
      .Bind(lookAhead_, store);
  if (!steps.ok()) return false;

  SetFieldLists(
      NamesOf({ItemId::kTKB, ItemId::kGroupingMethodFlag, ItemId::kDGVP, ItemId::kPDiag,
               ItemId::kSDiag, ItemId::kEpiCount, ItemId::kEpiDur, ItemId::kCRITICALCAREDAYS,
               ItemId::kPBC, ItemId::kUnbundledTKB, ItemId::kSpellSSC, ItemId::kBP}),
      NamesOf({ItemId::kTKB, ItemId::kGroupingMethodFlag, ItemId::kDGVP, ItemId::kPBC,
               ItemId::kEpiDur, ItemId::kSpellReportFlag, ItemId::kUnbundledTKB, ItemId::kSSC}),
      {},
      NamesOf({ItemId::kPROCODET, ItemId::kAge, ItemId::kSEX, ItemId::kCLASSPAT, ItemId::kADMISORC,
               ItemId::kADMIMETH, ItemId::kDISDEST, ItemId::kDISMETH, ItemId::kEpiDur,
               ItemId::kMAINSPEF, ItemId::kNEOCARE, ItemId::kTRETSPEF, ItemId::kDiagnosis,
               ItemId::kProcedure, ItemId::kCRITICALCAREDAYS, ItemId::kREHABILITATIONDAYS,
               ItemId::kSPCDAYS}));
  return true;
}

void APCProcessor::BuildValidators(const ReferenceDataStore& store) {
  episodeValidator_.reset();
  spellValidator_.reset();

  auto episode = std::make_unique<EpisodeValidator>(store);
  // A check whose validation list the data lacks is simply not performed.
  episode->AddCheck("Age", false, "0", ItemId::kAge);
  episode->AddCheck("SEX", false, ItemId::kSEX);
  episode->AddCheck("ADMISORC", false, ItemId::kADMISORC);
  episode->AddCheck("ADMIMETH", false, ItemId::kADMIMETH);
  episode->AddCheck("DISDEST", false, ItemId::kDISDEST);
  episode->AddCheck("DISMETH", false, ItemId::kDISMETH);
  episode->AddCheck("MAINSPEF", false, ItemId::kMAINSPEF);
  episode->AddCheck("TRETSPEF", false, ItemId::kTRETSPEF);
  episode->AddCheck("NEOCARE", true, ItemId::kNEOCARE);
  episode->AddCheck("ICD", true, ItemId::kDiagnosis);
  episode->AddCheck("OPCS", true, ItemId::kProcedure);
  episode->AddCheck("EpiDur", false, "0", "", ItemId::kEpiDurV, ItemId::kEpiDur);
  episode->AddCheck("CLASSPAT", false, ItemId::kCLASSPAT);
  episode->AddCheck("EpiDur", true, "0", ItemId::kCRITICALCAREDAYS);
  episode->AddCheck("EpiDur", true, "0", ItemId::kREHABILITATIONDAYS);
  episode->AddCheck("EpiDur", true, "0", ItemId::kSPCDAYS);
  episode->AddCheck("EPIORDER", true, ItemId::kId);
  episode->AddCheck("", false, ItemId::kPROCODET);
  episodeValidator_ = std::move(episode);

  auto spell = std::make_unique<SpellValidator>(store);
  spell->AddCheck("", false, ItemId::kId);
  for (ItemId item : {ItemId::kSEX, ItemId::kCLASSPAT, ItemId::kADMIMETH, ItemId::kADMISORC}) {
    spell->AddConsistencyItem(item);
  }
  spellValidator_ = std::move(spell);
}

bool APCProcessor::Process(Spell& spell) {
  lookAhead_.Run(spell);
  bool allGrouped = true;
  for (Episode& episode : spell.episodes) {
    if (!GroupEpisode(episode)) allGrouped = false;
  }
  if (spell.episodes.size() == 1) {
    GroupOneEpisodeSpell(spell);
  } else {
    GroupMergedSpell(spell, allGrouped);
  }
  return true;
}

bool APCProcessor::CheckEpisode(Episode& episode) const {
  if (episodeValidator_ == nullptr) return false;
  bool checked = true;
  if (episode.FieldOrEmpty(ItemId::kId).empty()) {
    episode.AddError(GroupingError(ItemId::kId, "", kIsBlank, ErrorSection::kEpisode));
    checked = false;
  }
  TextList& diagnoses = episode.ArrayField(ItemId::kDiagnosis);
  if (diagnoses.empty() || diagnoses.front().empty()) {
    episode.AddError(GroupingError(ItemId::kDiagnosis, "", 0, kIsBlank, ErrorSection::kEpisode));
    checked = false;
  } else {
    for (std::string& code : diagnoses) ToUpperInPlace(&code);
  }
  for (std::string& code : episode.ArrayField(ItemId::kProcedure)) ToUpperInPlace(&code);
  const bool valid = episodeValidator_->Validate(episode);
  return valid && checked;
}

bool APCProcessor::GroupEpisode(Episode& episode) const {
  bool checked = false;
  RunStep("Checks", episode, [&] { checked = CheckEpisode(episode); });
  episode.SetField(ItemId::kSpellReportFlag, "0");
  if (episode.FindArrayField(ItemId::kProcedureOld) == nullptr) {
    TextList received;
    if (const TextList* procedures = episode.FindArrayField(ItemId::kProcedure))
      received = *procedures;
    episode.ArrayField(ItemId::kProcedureOld) = std::move(received);
  }
  episode.SetField(ItemId::kEpiDurValue, episode.Field(ItemId::kEpiDur));
  SetAdjustedLength(episode);

  RunStep("CcList", episode, [&] { ccListStep_.Run(episode); });
  RunStep("Combinations", episode, [&] { codeDeleteLogic_.ApplyCombinations(episode); });
  bool unbundled = false;
  RunStep("Unbundled", episode, [&] { unbundled = unbundledStep_.Run(episode); });
  RunStep("Spc", episode, [&] { spcStep_.Run(episode); });
  RunStep("Trauma", episode, [&] { traumaStep_.Run(episode); });
  RunStep("Burns", episode, [&] { burnsStep_.Run(episode); });
  RunStep("Procedure", episode, [&] { procedureStep_.Run(episode); });
  RunStep("GlobalException", episode, [&] { globalExceptionStep_.Run(episode); });
  RunStep("Diagnosis", episode, [&] { diagnosisStep_.Run(episode); });
  RunStep("ChooseTkb", episode, [&] { ChooseTkb(episode); });
  RunStep("Pbc", episode, [&] { episodePbcStep_.Run(episode); });

  episode.success = checked && unbundled && episode.errors.empty();
  if (!episode.success) MarkUngroupable(episode);
  return episode.success;
}

bool APCProcessor::SpellValid(Spell& spell) const {
  // The validator runs whatever the episodes gave, so that its findings reach the response.
  bool valid = false;
  RunStep("SpellChecks", spell,
          [&] { valid = spellValidator_ != nullptr && spellValidator_->Validate(spell); });
  for (const Episode& episode : spell.episodes) {
    if (!episode.success) valid = false;
  }
  return valid;
}

void APCProcessor::GroupOneEpisodeSpell(Spell& spell) const {
  Episode& episode = spell.episodes.front();
  const bool valid = SpellValid(spell);
  spell.reportingEpisode = &episode;
  episode.SetField(ItemId::kSpellReportFlag, "1");
  RunStep("SpellItems", episode, [&] { SetOneEpisodeSpellItems(episode, bpStep_); });
  if (!valid) MarkUngroupable(spell);
  SetAgeAndAdmissionTypes(episode);
  spell.success = valid && episode.FieldOrEmpty(ItemId::kTKB) != kUngroupable;
}

void APCProcessor::GroupMergedSpell(Spell& spell, bool allGrouped) const {
  spell.AddField(ItemId::kEpiCount, ToText(static_cast<int64_t>(spell.episodes.size())));
  const bool valid = SpellValid(spell);
  RunStep("MergeProcedures", spell, [&] { MergeProcedures(spell); });
  RunStep("Combinations", spell, [&] { codeDeleteLogic_.ApplyCombinations(spell); });
  RunStep("SpellBuilder", spell, [&] { spellBuilder_.Run(spell); });

  RunStep("CcList", spell, [&] { ccListStep_.Run(spell); });
  // The trauma step runs only when the first episode had a trauma candidate, whatever its value.
  if (!spell.episodes.empty() && spell.episodes.front().FindField(ItemId::kTraumaTKB) != nullptr) {
    RunStep("Trauma", spell, [&] { traumaStep_.Run(spell); });
  }
  RunStep("Burns", spell, [&] { burnsStep_.Run(spell); });
  RunStep("Procedure", spell, [&] { procedureStep_.Run(spell); });
  RunStep("GlobalException", spell, [&] { globalExceptionStep_.Run(spell); });
  RunStep("Diagnosis", spell, [&] { diagnosisStep_.Run(spell); });
  RunStep("ChooseTkb", spell, [&] { ChooseTkb(spell); });
  RunStep("Pbc", spell, [&] { spellPbcStep_.Run(spell); });

  spell.errors.erase(std::remove_if(spell.errors.begin(), spell.errors.end(), IsCodingError),
                     spell.errors.end());
  SetAgeAndAdmissionTypes(spell);
  if (!valid || !allGrouped) MarkUngroupable(spell);
  RunStep("SpellItems", spell, [&] { DeriveSscAndBp(spell, bpStep_); });
  spell.success = spell.FieldOrEmpty(ItemId::kTKB) != kUngroupable;
}

}  // namespace tkb
