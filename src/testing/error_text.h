// Errors a library object recorded, rendered as one comparable text each, for tests that check
// records directly rather than through a response.
#ifndef TKBGROUP_TESTING_ERROR_TEXT_H_
#define TKBGROUP_TESTING_ERROR_TEXT_H_

#include <string>
#include <vector>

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

#endif  // TKBGROUP_TESTING_ERROR_TEXT_H_
