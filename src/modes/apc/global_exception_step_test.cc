#include "modes/apc/global_exception_step.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/step_test.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

// The fixed trigger is the value "0"; the value "1" beside it must never be read.
TestDataSet GlobalExceptionData(bool withFixedTriggerValue) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1)
      .List("Site", "ZSIT", 1)
      .List("ErrorGroup", "G99", 1)
      .List("Exception", "G10", 1)
      .Rule("Always", "True", "SEX", "1", "1", "0", "Exception")
      .Rule("ErrorGroup", "DataItemInList", "Diagnosis", "1", "1", "0", "ErrorGroup")
      .Rule("Exception", "DataItemInList", "Diagnosis", "1", "1", "0", "Exception")
      .Trigger("Core5", "Default", "1", "Always", "WRONG", "Always", "");
  if (withFixedTriggerValue) {
    data.Trigger("Core5", "Default", "0", "ErrorGroup", "UZ01Z", "Always", "")
        .Trigger("Core5", "Default", "0", "Exception", "GG10A", "Always", "UZ05");
  }
  return data;
}

using GlobalExceptionStepTest = step_test::StepTest;

struct ExceptionCase {
  const char* name;
  const char* primary;
  const char* preset;     // "ExceptTKB" before the run; null: absent
  const char* exceptTkb;  // null: absent
  bool error;
};

TEST_F(GlobalExceptionStepTest, ProposesTheExceptionCandidate) {
  Load(GlobalExceptionData(true));
  GlobalExceptionStep step;
  ASSERT_TRUE(step.Initialise(engine_, store_));

  const ExceptionCase cases[] = {
      {"a chapter U outcome records the error", "G99", nullptr, "UZ01Z", true},
      {"a groupable outcome; its detail is not read", "G10", nullptr, "GG10A", false},
      {"ExceptTKB overwritten", "G10", "OLD", "GG10A", false},
      {"no entry's rules hold", "A000", nullptr, nullptr, false},
      {"ExceptTKB kept when nothing matches", "A000", "OLD", "OLD", false},
  };
  for (const ExceptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Episode record;
    record.ArrayField("Diagnosis") = {c.primary};
    if (c.preset != nullptr) record.SetField("ExceptTKB", c.preset);
    EXPECT_TRUE(step.Run(record));
    step_test::ExpectItem(record, "ExceptTKB", c.exceptTkb);
    ASSERT_EQ(record.errors.size(), c.error ? 1u : 0u);
    if (c.error) {
      const GroupingError& error = record.errors[0];
      EXPECT_EQ(error.field, "EPISODE");
      EXPECT_EQ(error.value, "Global exception grouped to chaper U");
      EXPECT_EQ(error.index, "");
      EXPECT_EQ(error.message, kBackwardsCompatibility);
      EXPECT_EQ(error.section, ErrorSection::kEpisode);
    }
  }
}

TEST_F(GlobalExceptionStepTest, DoesNothingUninitialised) {
  Load(GlobalExceptionData(true));
  GlobalExceptionStep neverInitialised;
  // Bound, then unbound as a mode does when an earlier step failed.
  GlobalExceptionStep unbound;
  ASSERT_TRUE(unbound.Initialise(engine_, store_));
  unbound.Unbind();
  GlobalExceptionStep afterReload;
  ASSERT_TRUE(afterReload.Initialise(engine_, store_));
  Load(GlobalExceptionData(false));
  EXPECT_FALSE(afterReload.Initialise(engine_, store_));

  const std::pair<const char*, const GlobalExceptionStep*> steps[] = {
      {"never initialised", &neverInitialised},
      {"unbound", &unbound},
      {"without the fixed trigger value", &afterReload},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    Episode record;
    record.ArrayField("Diagnosis") = {"G99"};
    EXPECT_FALSE(step->Run(record));
    EXPECT_TRUE(record.Texts().empty());
    EXPECT_TRUE(record.errors.empty());
  }
}

}  // namespace
}  // namespace tkb
