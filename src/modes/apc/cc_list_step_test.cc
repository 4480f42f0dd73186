#include "modes/apc/cc_list_step.h"

#include <gtest/gtest.h>

namespace tkb {
namespace {

struct CcCase {
  const char* name;
  TextList diagnoses;
  TextList expected;
};

TEST(CcListStepTest, LeavesOutSecondariesThatRestateThePrimary) {
  // clang-format off
  const CcCase cases[] = {
      {"four-character primary", {"J181", "J189", "J18", "J182", "J181", "K210", "J1", "", "J18X"}, {"J181", "J18", "J182", "K210", "J1", "", "J18X"}},
      {"primary of two characters keeps everything", {"J1", "J19", "J1", "J199"}, {"J1", "J19", "J1", "J199"}},
      {"three-character primary", {"J18", "J189", "J18", "J180"}, {"J18", "J18", "J180"}},
      {"a repeated three-character primary is kept", {"J18", "J18"}, {"J18", "J18"}},
      {"the first element is kept even when unspecified", {"J189", "J189", "J189"}, {"J189"}},
      {"a blank primary keeps every secondary", {"", "J189", ""}, {"", "J189", ""}},
      {"only the first three characters are compared", {"J181", "J199", "J089"}, {"J181", "J199", "J089"}},
      {"longer codes", {"J18.1X", "J18.9", "J189", "J18.1X"}, {"J18.1X", "J18.9"}},
      {"no diagnoses", {}, {}},
  };
  // clang-format on
  CcListStep step;
  for (const CcCase& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    record.ArrayField("Diagnosis") = c.diagnoses;
    EXPECT_TRUE(step.Run(record));
    EXPECT_EQ(record.ArrayField("DiagnosisCC"), c.expected);
    EXPECT_EQ(record.ArrayField("Diagnosis"), c.diagnoses);
  }
}

TEST(CcListStepTest, AppendsToAnExistingListAndCreatesAbsentItems) {
  CcListStep step;
  Episode record;
  record.ArrayField("Diagnosis") = {"A01", "A018"};
  record.ArrayField("DiagnosisCC") = {"Z99"};
  EXPECT_TRUE(step.Run(record));
  EXPECT_EQ(record.ArrayField("DiagnosisCC"), (TextList{"Z99", "A01", "A018"}));

  Episode empty;
  EXPECT_TRUE(step.Run(empty));
  ASSERT_NE(empty.FindArrayField("Diagnosis"), nullptr);
  ASSERT_NE(empty.FindArrayField("DiagnosisCC"), nullptr);
  EXPECT_TRUE(empty.FindArrayField("DiagnosisCC")->empty());
}

}  // namespace
}  // namespace tkb
