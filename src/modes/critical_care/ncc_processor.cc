#include "modes/critical_care/ncc_processor.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "explain/trace_sink.h"
#include "modes/critical_care/critical_care_steps.h"
#include "records/convert.h"
#include "refdata/reference_data_store.h"

namespace tkb {
namespace {

constexpr ItemId kUnitFunction = ItemId::kNCC_CCUF;
constexpr ItemId kDischargeMethod = ItemId::kDISMETH;
constexpr ItemId kCareDate = ItemId::kCCDate;
constexpr ItemId kDischargeDate = ItemId::kDISDATE;
constexpr ItemId kAgeDays = ItemId::kAge_days;
constexpr ItemId kGestation = ItemId::kGestLen;
constexpr ItemId kWeight = ItemId::kPerWt;
constexpr ItemId kWeightBand = ItemId::kPerWtBand;
constexpr ItemId kMethodFlag = ItemId::kGroupingMethodFlag;
const char kUngroupedMethod[] = "U";

const char kLowWeightBand[] = "0001_2000";
const char kMiddleWeightBand[] = "2001_9999";
// Weights in thousandths of the unit.
constexpr int32_t kLowWeightLimit = 2000;
constexpr int32_t kMiddleWeightLimit = 10000;
constexpr size_t kMaxWeightDigits = 3;

// The codes the mode derives.
const char kNoActivityCode[] = "99";
const char kPrematureCode[] = "09";
const char kDayOfDeathCode[] = "01";
// An episode of this unit function that carries "03" also gains "01".
const char kUnitFunctionOf03[] = "13";
const char kCode03[] = "03";
const char kDiedInCare[] = "4";

const char kUz11Detail[] = "UZ11";
const char kUz21Detail[] = "UZ21";

// The weight in thousandths of the unit, or -1 when the text holds no digit or is not at most
// three digits, a point and at most three digits. Reading the digits exactly gives the same
// band as a single-precision reading would: no such weight lies so close to 2 or 10 that
// rounding could carry it across.
int32_t WeightInThousandths(std::string_view weight) {
  size_t point = weight.find('.');
  std::string_view whole = weight.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : weight.substr(point + 1);
  if (whole.size() > kMaxWeightDigits || fraction.size() > kMaxWeightDigits) return -1;
  if (whole.empty() && fraction.empty()) return -1;
  int32_t thousandths = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return -1;
    thousandths = thousandths * 10 + (c - '0');
  }
  thousandths *= 1000;
  int32_t scale = 100;
  for (char c : fraction) {
    // A second point lands here too and is refused.
    if (c < '0' || c > '9') return -1;
    thousandths += (c - '0') * scale;
    scale /= 10;
  }
  return thousandths;
}

// A weight outside the two bands, or one that is no weight at all, keeps its own text as the
// band, which the band's validation list then refuses.
std::string_view WeightBand(std::string_view weight) {
  int32_t thousandths = WeightInThousandths(weight);
  if (thousandths > 0 && thousandths <= kLowWeightLimit) return kLowWeightBand;
  if (thousandths > kLowWeightLimit && thousandths < kMiddleWeightLimit) return kMiddleWeightBand;
  return weight;
}

bool Holds(const TextList& codes, const char* code) {
  for (const std::string& element : codes) {
    if (element == code) return true;
  }
  return false;
}

// Adds the codes that the episode's circumstances imply: "99" when it has no activity code,
// "09" for a premature or very young baby, "01" for a death on the day of care (and for unit
// function "13" with the code "03").
void DeriveActivityCodes(Episode& episode) {
  TextList& codes = episode.ArrayField(ItemId::kCCAC);
  const bool noCodes = codes.empty();
  const int32_t ageDays = ParseIntLenient(episode.FieldOrEmpty(kAgeDays));
  const int32_t gestation = ParseIntLenient(episode.FieldOrEmpty(kGestation));
  const bool lowWeight = episode.FieldOrEmpty(kWeightBand) == kLowWeightBand;
  const bool premature = gestation < 34 || (ageDays < 8 && gestation == 34) ||
                         (ageDays < 3 && gestation == 35) || (ageDays < 3 && lowWeight);
  const bool diedThatDay =
      episode.FieldOrEmpty(kCareDate) == episode.FieldOrEmpty(kDischargeDate) &&
      episode.FieldOrEmpty(kDischargeMethod) == kDiedInCare;
  const bool dayOfDeath =
      diedThatDay ||
      (episode.FieldOrEmpty(kUnitFunction) == kUnitFunctionOf03 && Holds(codes, kCode03));
  if (noCodes) codes.push_back(kNoActivityCode);
  if (premature) codes.push_back(kPrematureCode);
  if (dayOfDeath) codes.push_back(kDayOfDeathCode);
}

}  // namespace

NCCProcessor::NCCProcessor() : dominantCode_(/*rankFloor=*/-1, ItemId::kCCAC) {}

bool NCCProcessor::Initialise(const ReferenceDataStore& store) {
  validator_ = std::make_unique<EpisodeValidator>(store);
  validator_->AddCheck("DISMETH", false, kDischargeMethod);
  validator_->AddCheck("Age_days", false, "0", kAgeDays);
  validator_->AddCheck("CCAC", true, ItemId::kCCAC);
  validator_->AddCheck("NCC_CCUF", false, kUnitFunction);
  // The band is derived; its errors name the weight the request carried.
  validator_->AddCheck("PerWtBand", false, "", std::string(NameOf(kWeight)), kWeightBand);
  validator_->AddCheck("GestLen", false, "0", kGestation);

  StepBinder steps(engine_.Initialise(store));
  if (!steps.Bind(dominantCode_, engine_, store, "NCCHier", "NCC1").ok()) return false;
  // Only a successful initialisation sets the field lists.
  SetFieldLists({}, NamesOf({ItemId::kTKB}), {},
                NamesOf({ItemId::kPROCODET, kCareDate, kDischargeDate, kUnitFunction, kAgeDays,
                         kDischargeMethod, kGestation, kWeight, ItemId::kCCAC}));
  return true;
}

bool NCCProcessor::Process(Spell& spell) {
  for (Episode& episode : spell.episodes) {
    const std::string* weight = episode.FindField(kWeight);
    // A band the request supplied stands.
    if (weight != nullptr) episode.AddField(kWeightBand, WeightBand(*weight));
    bool valid = false;
    RunStep("Checks", episode, [&] { valid = ValidateEpisode(episode); });
    if (valid) {
      RunStep("ActivityCodes", episode, [&] { DeriveActivityCodes(episode); });
      RunStep("DominantCode", episode, [&] {
        if (dominantCode_.bound()) GroupByDominantCode(episode);
      });
    }
    if (!FinishEpisode(episode)) episode.SetField(kMethodFlag, kUngroupedMethod);
  }
  // Episodes in error do not fail the spell; only the spell's own errors do.
  spell.success = spell.errors.empty();
  return true;
}

bool NCCProcessor::ValidateEpisode(Episode& episode) const {
  if (validator_ == nullptr) return false;
  bool valid = CheckEpisodeDates(episode);
  if (!validator_->Validate(episode)) valid = false;
  return valid;
}

void NCCProcessor::GroupByDominantCode(Episode& episode) const {
  int32_t position = dominantCode_.Select(episode);
  if (position < 0) return;
  const TriggerEntry* entry = dominantCode_.Group(episode, position);
  if (entry == nullptr) return;
  ErrorMessage message;
  if (entry->detail == kUz11Detail) {
    message = kNeonatalCriticalCareError;
  } else if (entry->detail == kUz21Detail) {
    message = kCcacInappropriateForNcc;
  } else {
    return;
  }
  episode.AddError(GroupingError(ItemId::kCCAC, std::string(episode.FieldOrEmpty(ItemId::kDomCC)),
                                 position, message, ErrorSection::kEpisode));
}

}  // namespace tkb
