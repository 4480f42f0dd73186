#include "records/grouping_error.h"

#include <utility>

#include "records/convert.h"

namespace tkb {
namespace {

const char* const kMessageTexts[kMessageCount] = {
    "",
    "Backwards compatibility",
    "is blank",
    "is invalid",
    "UZ01 - Invalid Primary Diagnosis",
    "UZ02 - Poorly Coded Primary Diagnosis",
    "is not unique in the spell",
    "Spell exceeds 87 episodes",
    "rises by more than expected in the spell",
    "falls in episodes in the spell",
    "is inconsistent in spell",
    "UZ05 - Invalid procedure for Casemix grouping purposes",
    "UZ06 - Poorly coded procedure for Casemix grouping purposes",
    "UZ14 - Renal (NRD) Error",
    "UZ11 - Neonatal Critical Care Error",
    "UZ21 - CCAC Inappropriate for NCC",
    "UZ13 - ACC grouping error",
    "UZ03 - Diagnosis Conflicts with Age",
    "UZ04 - Diagnosis Conflicts with Anatomical Site",
    // One text, written on two lines.
    ("UZ15 - Burns primary diagnosis code of unspecified body region or with no subsequent total "
     "body surface area(TBSA) code"),
};

const char* const kSectionNames[2] = {"episode", "spell"};

}  // namespace

const char* MessageText(ErrorMessage message) {
  int number = static_cast<int>(message);
  return number >= 0 && number < kMessageCount ? kMessageTexts[number] : "";
}

const char* SectionName(ErrorSection section) {
  int number = static_cast<int>(section);
  return number >= 0 && number < 2 ? kSectionNames[number] : "";
}

GroupingError::GroupingError(std::string field, std::string value, int32_t index,
                             ErrorMessage message, ErrorSection section)
    : field(std::move(field)),
      value(std::move(value)),
      index(ToText(index)),
      message(message),
      section(section) {}

GroupingError::GroupingError(std::string field, std::string value, ErrorMessage message,
                             ErrorSection section)
    : field(std::move(field)), value(std::move(value)), message(message), section(section) {}

GroupingError::GroupingError(std::string field, std::string text)
    : field(std::move(field)),
      value(std::move(text)),
      message(kBackwardsCompatibility),
      section(ErrorSection::kEpisode) {}

}  // namespace tkb
