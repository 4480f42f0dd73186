// Helpers shared by the validator tests: errors rendered as one comparable text each.
#ifndef TKBGROUP_VALIDATION_VALIDATION_TEST_UTIL_H_
#define TKBGROUP_VALIDATION_VALIDATION_TEST_UTIL_H_

#include <string>
#include <vector>

#include "records/episode.h"
#include "records/grouping_error.h"

namespace tkb {

// "field|value|index|message text|section".
inline std::string Describe(const GroupingError& error) {
  return error.field + "|" + error.value + "|" + error.index + "|" + MessageText(error.message) +
         "|" + SectionName(error.section);
}

inline std::vector<std::string> Describe(const std::vector<GroupingError>& errors) {
  std::vector<std::string> texts;
  for (const GroupingError& error : errors) texts.push_back(Describe(error));
  return texts;
}

}  // namespace tkb

#endif  // TKBGROUP_VALIDATION_VALIDATION_TEST_UTIL_H_
