#include "modes/other/nac_processor.h"

#include "explain/trace_sink.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {

bool NACProcessor::Initialise(const ReferenceDataStore& store) {
  // A failure below stops the initialisation part-way; the steps it does not reach must not keep
  // pointers into the store of an earlier preparation, which has been rebuilt since.
  DropStepReferences(store);

  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck("Age", false, ItemId::kAge);
  validator_->AddCheck("SEX", false, ItemId::kSEX);
  validator_->AddCheck("MAINSPEF", false, ItemId::kMAINSPEF);
  validator_->AddCheck("TRETSPEF", false, ItemId::kTRETSPEF);
  validator_->AddCheck("FIRSTATT", false, ItemId::kFIRSTATT);
  validator_->AddCheck("OPCS", true, ItemId::kProcedure);

  if (!blanker_.Initialise(store)) return false;
  if (!engine_.Initialise(store)) return false;
  if (!codeDeleteLogic_.Initialise(&blanker_, &engine_, store)) return false;
  if (!unbundled_.Initialise(&blanker_, &engine_, store, UnbundledKeys::Consultations())) {
    return false;
  }
  if (!spc_.Initialise(&engine_, store, SpcKeys::Consultations())) return false;
  if (!procedure_.Initialise(&engine_, store)) return false;
  if (!consultation_.Initialise(&engine_, store)) return false;
  if (!alternativeTkb_.Initialise(&engine_, store)) return false;

  SetFieldLists({},
                NamesOf({ItemId::kTKB, ItemId::kGroupingMethodFlag, ItemId::kDGVP, ItemId::kALT_TKB,
                         ItemId::kUnbundledTKB}),
                {},
                NamesOf({ItemId::kAge, ItemId::kSEX, ItemId::kMAINSPEF, ItemId::kTRETSPEF,
                         ItemId::kFIRSTATT, ItemId::kProcedure}));
  return true;
}

void NACProcessor::DropStepReferences(const ReferenceDataStore& store) {
  // Each of these fails on a null engine or blanker and then holds nothing.
  codeDeleteLogic_.Initialise(nullptr, nullptr, store);
  unbundled_.Initialise(nullptr, nullptr, store, UnbundledKeys::Consultations());
  spc_.Initialise(nullptr, store, SpcKeys::Consultations());
  procedure_.Initialise(nullptr, store);
  consultation_.Initialise(nullptr, store);
  alternativeTkb_.Initialise(nullptr, store);
}

bool NACProcessor::Process(Spell& spell) {
  spell.success = false;
  if (validator_ == nullptr) {
    spell.AddError(GroupingError("PLUGIN", "NAC Processor has not been initalised"));
    return false;
  }
  bool allGrouped = true;
  for (Episode& episode : spell.episodes) {
    allGrouped &= ProcessEpisode(episode);
  }
  // A spell without consultations stays unsuccessful.
  spell.success = allGrouped && !spell.episodes.empty();
  return true;
}

bool NACProcessor::Validate(Episode& episode) const {
  episode.ArrayField(ItemId::kDiagnosis);
  episode.ArrayField(ItemId::kDiagnosisCC);
  for (std::string& code : episode.ArrayField(ItemId::kProcedure)) ToUpperInPlace(&code);
  return validator_->Validate(episode);
}

bool NACProcessor::ProcessEpisode(Episode& episode) const {
  episode.success = false;
  bool valid = false;
  RunStep("Checks", episode, [&] { valid = Validate(episode); });
  episode.ArrayField(ItemId::kProcedureOld) = episode.ArrayField(ItemId::kProcedure);
  episode.SetField(ItemId::kEpiDur, "0");

  RunStep("Combinations", episode, [&] { codeDeleteLogic_.ApplyCombinations(episode); });
  bool unbundled = false;
  RunStep("Unbundled", episode, [&] { unbundled = unbundled_.Run(episode); });
  RunStep("Spc", episode, [&] { spc_.Run(episode); });
  RunStep("Procedure", episode, [&] { procedure_.Run(episode); });
  // The consultation step fails only when the mode's initialisation stopped before it; the
  // consultation then has no TKB of its own and must not pass for grouped.
  bool consulted = false;
  RunStep("Consultation", episode, [&] { consulted = consultation_.Run(episode); });
  RunStep("AlternativeTkb", episode, [&] { alternativeTkb_.Run(episode); });

  bool grouped = true;
  if (!unbundled || !valid || !consulted) {
    episode.SetField(ItemId::kTKB, "UZ01Z");
    episode.SetField(ItemId::kGroupingMethodFlag, "U");
    grouped = false;
  }
  if (episode.FieldOrEmpty(ItemId::kTKB) == "UZ01Z") episode.SetField(ItemId::kALT_TKB, "");
  if (episode.errors.empty()) {
    episode.success = true;
  } else {
    grouped = false;
  }
  return grouped;
}

}  // namespace tkb
