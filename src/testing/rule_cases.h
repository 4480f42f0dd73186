// Test support for the rule engine and code blanking tests: reference data for tables of cases
// that each describe one rule, and for the approach and site lists the objects need.
#ifndef TKBGROUP_TESTING_RULE_CASES_H_
#define TKBGROUP_TESTING_RULE_CASES_H_

#include <string>
#include <utility>
#include <vector>

#include "testing/test_data_set.h"

namespace tkb {
namespace rule_test {

// Rows of a value list: code and value.
using ListRows = std::vector<std::pair<std::string, std::string>>;

// The name of the rule list and value list AddCaseRules gives the case at `index`.
inline std::string CaseRuleName(const std::string& prefix, size_t index) {
  return prefix + std::to_string(index);
}

// Gives every case a rule list of its own holding the one rule it describes, over a value list
// of the same name that holds the case's rows. `Case` has the members function, item, first,
// last, threshold (texts) and list (ListRows).
template <typename Case>
void AddCaseRules(const std::vector<Case>& cases, const std::string& prefix, TestDataSet* data) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = CaseRuleName(prefix, i);
    for (const auto& [code, value] : c.list) data->List(name, code, value);
    data->Rule(name, c.function, c.item, c.first, c.last, c.threshold, name);
  }
}

// A data set whose lists "Approach" and "Site" hold the codes given, each list only when asked
// for; a list "Other" holds the approach code so that the code is in the data either way.
inline TestDataSet QualifierData(bool withApproach, bool withSite, const char* approachCode,
                                 const char* siteCode) {
  TestDataSet data;
  data.List("Other", approachCode, 0);
  if (withApproach) data.List("Approach", approachCode, 0);
  if (withSite) data.List("Site", siteCode, 0);
  return data;
}

}  // namespace rule_test
}  // namespace tkb

#endif  // TKBGROUP_TESTING_RULE_CASES_H_
