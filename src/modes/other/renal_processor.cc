#include "modes/other/renal_processor.h"

#include "explain/trace_sink.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

constexpr ItemId kAge = ItemId::kAge;
constexpr ItemId kModality = ItemId::kRenalMod;
constexpr ItemId kSite = ItemId::kRenalSite;
constexpr ItemId kAccess = ItemId::kRenalAccess;
constexpr ItemId kHbv = ItemId::kHBV;
constexpr ItemId kHcv = ItemId::kHCV;
constexpr ItemId kHiv = ItemId::kHIV;
constexpr ItemId kVirusList = ItemId::kRenalBBV;
constexpr ItemId kTkb = ItemId::kTKB;
const char kUngroupable[] = "UZ01Z";
const char kRenalErrorDetail[] = "UZ14";
const char kNotInitialisedText[] = "Renal Processor has not been initalised";
const std::string kNoText;

// The optional items are made present, and the virus markers upper-case, before validation.
void PrepareRecord(Episode& record) {
  record.Field(kAccess);
  for (ItemId marker : {kHbv, kHcv, kHiv}) {
    std::string& value = record.Field(marker);
    ToUpperInPlace(&value);
  }
}

}  // namespace

bool RenalProcessor::Initialise(const ReferenceDataStore& store) {
  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck("Age", false, kAge);
  validator_->AddCheck("RenalMod", false, kModality);
  validator_->AddCheck("RenalSite", false, kSite);
  validator_->AddCheck("RenalAccess", true, kAccess);
  validator_->AddCheck("RenalBBV", true, kHcv);
  validator_->AddCheck("RenalBBV", true, kHbv);
  validator_->AddCheck("RenalBBV", true, kHiv);

  StepBinder steps(engine_.Initialise(store));
  if (!steps.Bind(modalityTriggers_, engine_, store, "Renal", kModality).ok()) return false;
  // Only a successful initialisation sets the field lists.
  SetFieldLists({}, NamesOf({kTkb}), {},
                NamesOf({kModality, kSite, kAccess, kHbv, kHcv, kHiv, kAge}));
  return true;
}

bool RenalProcessor::Process(Spell& spell) {
  spell.success = false;
  if (!modalityTriggers_.bound()) {
    spell.AddError(GroupingError("PLUGIN", kNotInitialisedText));
    return false;
  }
  if (spell.episodes.empty()) return true;
  bool allGrouped = true;
  for (Episode& record : spell.episodes) {
    if (!GroupRecord(record)) allGrouped = false;
  }
  spell.success = allGrouped;
  return true;
}

bool RenalProcessor::GroupRecord(Episode& record) const {
  PrepareRecord(record);
  RunStep("Checks", record, [&] { record.success = validator_->Validate(record); });

  // Appended, so elements a request sent under the list's name stay in front, as with the
  // other derived lists.
  TextList& markers = record.ArrayField(kVirusList);
  for (ItemId marker : {kHcv, kHbv, kHiv}) markers.push_back(record.Field(marker));

  // A failed validation does not stop the search: a renal error is still reported.
  const std::string* modality = record.FindField(kModality);
  TracedStep step(record, "Modality");
  TriggerMatch match;
  if (modalityTriggers_.Find(record, modality ? *modality : kNoText, &match)) {
    const TriggerEntry& entry = *match.entry;
    if (IsChapterU(entry.result)) {
      // An error group never becomes the record's TKB.
      if (entry.detail == kRenalErrorDetail) {
        record.success = false;
        record.AddError(GroupingError(kModality, modality ? *modality : kNoText, kRenalError,
                                      ErrorSection::kEpisode));
      }
    } else if (record.success) {
      record.SetField(kTkb, entry.result);
    }
  }

  if (!record.success) record.SetField(kTkb, kUngroupable);
  return record.success;
}

}  // namespace tkb
