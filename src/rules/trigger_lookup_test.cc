#include "rules/trigger_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/step_test.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

// Table "K"/"ICD": "A1" gives "AA01A"; "U1" gives "UZ01Z". "K"/"Default" has the value "0".
TestDataSet LookupData(bool withTable) {
  TestDataSet data;
  data.List("Approach", "ZAPP", 1).List("Site", "ZSIT", 1).List("Any", "1", 1);
  data.Rule("Always", "True", "SEX", "1", "1", "0", "Any");
  data.Trigger("K", "Default", "0", "Always", "GG01A", "Always", "");
  if (withTable) {
    data.Trigger("K", "ICD", "A1", "Always", "AA01A", "Always", "")
        .Trigger("K", "ICD", "U1", "Always", "UZ01Z", "Always", "UZ01");
  }
  return data;
}

class TriggerLookupTest : public step_test::StepTest {
 protected:
  void Load(bool withTable) { StepTest::Load(LookupData(withTable)); }

  // The result Find gives for `value`, or "-" when it finds nothing.
  static std::string Found(const TriggerLookup& lookup, const std::string& value) {
    Episode record;
    TriggerMatch match;
    if (!lookup.Find(record, value, &match)) {
      EXPECT_EQ(match.entry, nullptr);
      return "-";
    }
    return match.entry->result;
  }
};

TEST_F(TriggerLookupTest, FindsByValueOnlyWhileBound) {
  Load(true);
  TriggerLookup lookup;
  EXPECT_FALSE(lookup.bound());
  EXPECT_EQ(Found(lookup, "A1"), "-");
  ASSERT_TRUE(lookup.Bind(engine_, store_, "K", "ICD"));
  EXPECT_EQ(Found(lookup, "A1"), "AA01A");
  EXPECT_EQ(Found(lookup, "U1"), "UZ01Z");
  EXPECT_EQ(Found(lookup, "B1"), "-");

  // A failed bind over a reloaded store drops the table of the earlier one.
  Load(false);
  EXPECT_FALSE(lookup.Bind(engine_, store_, "K", "ICD"));
  EXPECT_FALSE(lookup.bound());
  EXPECT_EQ(Found(lookup, "A1"), "-");
}

TEST_F(TriggerLookupTest, BoundToOneValueSearchesItsGroupsAlone) {
  Load(true);
  TriggerLookup fixed;
  ASSERT_TRUE(fixed.BindValue(engine_, store_, "K", "Default", "0"));
  Episode record;
  TriggerMatch match;
  ASSERT_TRUE(fixed.Find(record, &match));
  EXPECT_EQ(match.entry->result, "GG01A");
  EXPECT_EQ(Found(fixed, "0"), "-");

  EXPECT_FALSE(fixed.BindValue(engine_, store_, "K", "Default", "1"));
  EXPECT_FALSE(fixed.Find(record, &match));
  EXPECT_FALSE(fixed.BindValue(engine_, store_, "K", "Absent", "0"));
}

TEST_F(TriggerLookupTest, AMoveLeavesTheSourceUnbound) {
  Load(true);
  TriggerLookup source;
  ASSERT_TRUE(source.Bind(engine_, store_, "K", "ICD"));
  TriggerLookup moved(std::move(source));
  EXPECT_FALSE(source.bound());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(Found(moved, "A1"), "AA01A");
}

// A step that records what the binder asked of it.
struct FakeStep {
  bool succeeds = true;
  std::vector<std::string>* calls = nullptr;
  const char* name = "";

  bool Initialise(int argument) {
    calls->push_back(std::string(name) + ".Initialise(" + std::to_string(argument) + ")");
    return succeeds;
  }
  void Unbind() { calls->push_back(std::string(name) + ".Unbind"); }
};

TEST(StepBinderTest, StepsAfterAFailureAreUnbound) {
  const struct {
    const char* name;
    bool ready;
    bool secondSucceeds;
    bool ok;
    std::vector<std::string> calls;
  } cases[] = {
      {"all bind", true, true, true, {"a.Initialise(1)", "b.Initialise(2)", "c.Initialise(3)"}},
      {"the second fails", true, false, false, {"a.Initialise(1)", "b.Initialise(2)", "c.Unbind"}},
      {"not ready", false, true, false, {"a.Unbind", "b.Unbind", "c.Unbind"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    FakeStep a{true, &calls, "a"}, b{c.secondSucceeds, &calls, "b"}, c3{true, &calls, "c"};
    StepBinder binder(c.ready);
    binder.Bind(a, 1).Bind(b, 2).Bind(c3, 3);
    EXPECT_EQ(binder.ok(), c.ok);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
}  // namespace tkb
