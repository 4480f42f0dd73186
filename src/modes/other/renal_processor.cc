#include "modes/other/renal_processor.h"

#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

const char kAge[] = "Age";
const char kModality[] = "RenalMod";
const char kSite[] = "RenalSite";
const char kAccess[] = "RenalAccess";
const char kHbv[] = "HBV";
const char kHcv[] = "HCV";
const char kHiv[] = "HIV";
const char kVirusList[] = "RenalBBV";
const char kTkb[] = "TKB";
const char kUngroupable[] = "UZ01Z";
const char kRenalErrorDetail[] = "UZ14";
const char kNotInitialisedText[] = "Renal Processor has not been initalised";
const std::string kNoText;

// The optional items are made present, and the virus markers upper-case, before validation.
void PrepareRecord(Episode& record) {
  record.Field(kAccess);
  for (const char* marker : {kHbv, kHcv, kHiv}) {
    std::string& value = record.Field(marker);
    ToUpperInPlace(&value);
  }
}

}  // namespace

bool RenalProcessor::Initialise(const ReferenceDataStore& store) {
  // The table of an earlier initialisation points into the store as it was before this reload.
  modalityTriggers_ = nullptr;

  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck(kAge, false, kAge);
  validator_->AddCheck(kModality, false, kModality);
  validator_->AddCheck(kSite, false, kSite);
  validator_->AddCheck(kAccess, true, kAccess);
  validator_->AddCheck(kVirusList, true, kHcv);
  validator_->AddCheck(kVirusList, true, kHbv);
  validator_->AddCheck(kVirusList, true, kHiv);

  if (!engine_.Initialise(store)) return false;
  modalityTriggers_ = store.FindTriggerTable("Renal", kModality);
  if (modalityTriggers_ == nullptr) return false;
  // Only a successful initialisation sets the field lists.
  SetFieldLists({}, {kTkb}, {}, {kModality, kSite, kAccess, kHbv, kHcv, kHiv, kAge});
  return true;
}

bool RenalProcessor::Process(Spell& spell) {
  spell.success = false;
  if (modalityTriggers_ == nullptr) {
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
  record.success = validator_->Validate(record);

  // Appended, so elements a request sent under the list's name stay in front, as with the
  // other derived lists.
  TextList& markers = record.ArrayField(kVirusList);
  for (const char* marker : {kHcv, kHbv, kHiv}) markers.push_back(record.Field(marker));

  // A failed validation does not stop the search: a renal error is still reported.
  const std::string* modality = record.FindField(kModality);
  TriggerMatch match;
  if (engine_.FindTrigger(record, FindGroups(modalityTriggers_, modality ? *modality : kNoText),
                          false, &match)) {
    const TriggerEntry& entry = *match.entry;
    if (!entry.result.empty() && entry.result[0] == 'U') {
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
