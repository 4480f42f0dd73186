#include "modes/other/nac_processor.h"

#include "explain/trace_sink.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {

bool NACProcessor::Initialise(const ReferenceDataStore& store) {
  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck("Age", false, ItemId::kAge);
  validator_->AddCheck("SEX", false, ItemId::kSEX);
  validator_->AddCheck("MAINSPEF", false, ItemId::kMAINSPEF);
  validator_->AddCheck("TRETSPEF", false, ItemId::kTRETSPEF);
  validator_->AddCheck("FIRSTATT", false, ItemId::kFIRSTATT);
  validator_->AddCheck("OPCS", true, ItemId::kProcedure);

  StepBinder steps(blanker_.Initialise(store) && engine_.Initialise(store));
  steps.Bind(codeDeleteLogic_, engine_, store, blanker_)
      .Bind(unbundled_, engine_, store, blanker_, UnbundledKeys::Consultations())
      .Bind(spc_, engine_, store, SpcKeys::Consultations())
      .Bind(procedure_, engine_, store)
      .Bind(consultation_, engine_, store)
      .Bind(alternativeTkb_, engine_, store);
  if (!steps.ok()) return false;

  SetFieldLists({},
                NamesOf({ItemId::kTKB, ItemId::kGroupingMethodFlag, ItemId::kDGVP, ItemId::kALT_TKB,
                         ItemId::kUnbundledTKB}),
                {},
                NamesOf({ItemId::kAge, ItemId::kSEX, ItemId::kMAINSPEF, ItemId::kTRETSPEF,
                         ItemId::kFIRSTATT, ItemId::kProcedure}));
  return true;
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
