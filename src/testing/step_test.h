// Test support for the unit tests of the grouping steps: a fixture holding a store loaded from a
// TestDataSet and a rule engine initialised over it, and a check of one item of a record; errors
// render through Describe (error_text.h) so a table of cases can compare them.
#ifndef TKBGROUP_TESTING_STEP_TEST_H_
#define TKBGROUP_TESTING_STEP_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/episode.h"
#include "refdata/reference_data_store.h"
#include "rules/rule_engine.h"
#include "testing/error_text.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace step_test {

// Items a case sets on the episode before the step runs.
using FieldList = std::vector<std::pair<std::string, std::string>>;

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

#endif  // TKBGROUP_TESTING_STEP_TEST_H_
