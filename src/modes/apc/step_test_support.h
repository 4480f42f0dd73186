// Test support for the unit tests of the admitted-care steps: a fixture holding a store loaded
// from a TestDataSet and a rule engine initialised over it, and checks that render an episode's
// items and errors so a table of cases can compare them.
//
// Header-only so that it stays out of the mode's library; include it from *_test.cc files only.
#ifndef TKBGROUP_MODES_APC_STEP_TEST_SUPPORT_H_
#define TKBGROUP_MODES_APC_STEP_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/episode.h"
#include "records/grouping_error.h"
#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace step_test {

// Items a case sets on the episode before the step runs.
using FieldList = std::vector<std::pair<std::string, std::string>>;

// "Field|Value|Index|Message|Section".
inline std::string Describe(const GroupingError& error) {
  return error.field + "|" + error.value + "|" + error.index + "|" + MessageText(error.message) +
         "|" + SectionName(error.section);
}

inline std::vector<std::string> Describe(const std::vector<GroupingError>& errors) {
  std::vector<std::string> texts;
  for (const GroupingError& error : errors) texts.push_back(Describe(error));
  return texts;
}

// Null `expected` means the item must be absent.
inline void ExpectItem(const Episode& record, const char* name, const char* expected) {
  const std::string* value = record.FindField(name);
  if (expected == nullptr) {
    EXPECT_EQ(value, nullptr) << name << " is \"" << *value << "\"";
  } else {
    ASSERT_NE(value, nullptr) << name << " is absent";
    EXPECT_EQ(*value, expected) << name;
  }
}

// A step test's store and engine. Load() may be called again to reload the same store, which
// is how the tests check that a step drops references into the data it was initialised over.
class StepTest : public ::testing::Test {
 protected:
  void Load(TestDataSet data) {
    ASSERT_TRUE(data.LoadInto(&store_));
    ASSERT_TRUE(engine_.Initialise(store_));
  }

  ReferenceDataStore store_;
  RuleEngine engine_;
};

}  // namespace step_test
}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_STEP_TEST_SUPPORT_H_
