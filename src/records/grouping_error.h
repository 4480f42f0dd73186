// GroupingError is one entry of an "Errors" list in a response: the item concerned, the offending
// value, its position in a list item, a message number from the fixed catalogue, and the level
// (episode or spell) it belongs to. Errors are plain values owned by the record they were
// recorded in.
#ifndef TKBGROUP_RECORDS_GROUPING_ERROR_H_
#define TKBGROUP_RECORDS_GROUPING_ERROR_H_

#include <cstdint>
#include <string>
#include <utility>

#include "records/item_vocabulary.h"

namespace tkb {

// Message numbers of the catalogue; MessageText gives the text of each.
enum ErrorMessage : int32_t {
  kNoMessage = 0,
  // An error with this number shows its own value as its message.
  kBackwardsCompatibility = 1,
  kIsBlank = 2,
  kIsInvalid = 3,
  kInvalidPrimaryDiagnosis = 4,
  kPoorlyCodedPrimaryDiagnosis = 5,
  kNotUniqueInSpell = 6,
  kSpellExceedsEpisodes = 7,
  kRisesMoreThanExpected = 8,
  kFallsInEpisodes = 9,
  kInconsistentInSpell = 10,
  kInvalidProcedure = 11,
  kPoorlyCodedProcedure = 12,
  kRenalError = 13,
  kNeonatalCriticalCareError = 14,
  kCcacInappropriateForNcc = 15,
  kAccGroupingError = 16,
  kDiagnosisConflictsWithAge = 17,
  kDiagnosisConflictsWithSite = 18,
  kBurnsUnspecifiedSite = 19,
};
constexpr int kMessageCount = 20;

enum class ErrorSection : int32_t { kEpisode = 0, kSpell = 1 };

// The catalogue text of `message` ("" for a number outside the catalogue).
const char* MessageText(ErrorMessage message);

// "episode" or "spell".
const char* SectionName(ErrorSection section);

struct GroupingError {
  // `index` becomes its decimal text.
  GroupingError(std::string field, std::string value, int32_t index, ErrorMessage message,
                ErrorSection section);
  // `index` is "".
  GroupingError(std::string field, std::string value, ErrorMessage message, ErrorSection section);
  // A free-text error: `value` holds the text, the message is kBackwardsCompatibility and the
  // section kEpisode.
  GroupingError(std::string field, std::string text);
  // The same, the field named by its item.
  GroupingError(ItemId field, std::string value, int32_t index, ErrorMessage message,
                ErrorSection section)
      : GroupingError(std::string(NameOf(field)), std::move(value), index, message, section) {}
  GroupingError(ItemId field, std::string value, ErrorMessage message, ErrorSection section)
      : GroupingError(std::string(NameOf(field)), std::move(value), message, section) {}
  GroupingError(ItemId field, std::string text)
      : GroupingError(std::string(NameOf(field)), std::move(text)) {}

  std::string field;
  std::string value;
  std::string index;
  ErrorMessage message;
  ErrorSection section;
};

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_GROUPING_ERROR_H_
