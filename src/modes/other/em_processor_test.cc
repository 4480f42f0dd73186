#include "modes/other/em_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/plugin_client.h"
#include "testing/request_builder.h"
#include "testing/response_reader.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using Texts = std::vector<std::string>;

// Pairs of investigation 01-04 and treatment 01-04; 24 and 99 are the defaults of a missing list.
TestDataSet EmData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("Age", Texts{"30", "5"})
      .Validation("AEPatGroup", Texts{"10", "20", "30"})
      .Validation("Invest", Texts{"01", "02", "03", "24"})
      .Validation("Treat", Texts{"01", "02", "03", "04", "99"})
      .List("ChildAges", "5", 1)
      .Rule("Child", "DataItemInList", "Age", "", "", "", "ChildAges")
      .Trigger("EM", "Combination", "I 01+T 01", "Default", "VB05Z", "Default", "")
      .Trigger("EM", "Combination", "I 01+T 02", "Default", "VB03Z", "Default", "")
      .Trigger("EM", "Combination", "I 01+T 04", "Default",
               "\xC3\x89"
               "B01Z",
               "Default", "")
      .Trigger("EM", "Combination", "I 01+T 99", "Default", "VB09Z", "Default", "")
      .Trigger("EM", "Combination", "I 02+T 01", "Default", "VB05", "Default", "")
      .Trigger("EM", "Combination", "I 24+T 02", "Default", "VB08Z", "Default", "")
      .Trigger("EM", "Combination", "I 03+T 03", "Child", "VB20Z", "Default", "")
      .Trigger("EM", "AEPatGroup", "20", "Default", "VB99Z", "Default", "")
      .Trigger("EM", "AEPatGroup", "30", "Default", "UZ01Z", "Default", "");
  return data;
}

// The defaulted code lists are echoed so that the tests can see them.
const std::vector<std::string> kEchoed = {"Invest", "Treat"};

using EMProcessorTest = PreparedTest<EmData>;

struct EpisodeCase {
  const char* name;
  const char* input;   // members of the one episode
  const char* output;  // members of its response object
};

TEST_F(EMProcessorTest, GroupsOneAttendance) {
  // clang-format off
  const EpisodeCase cases[] = {
      {"a pair gives the TKB", R"("Id":"1","Age":"30","Invest":["01"],"Treat":["01"])", R"("Id":"1","Success":true,"TKB":"VB05Z","Invest":["01"],"Treat":["01"])"},
      {"absent treatments default to 99", R"("Id":"1","Age":"30","Invest":["01"])", R"("Id":"1","Success":true,"TKB":"VB09Z","Invest":["01"],"Treat":["99"])"},
      {"no treatments default to 99", R"("Id":"1","Age":"30","Invest":["01"],"Treat":[])", R"("Id":"1","Success":true,"TKB":"VB09Z","Invest":["01"],"Treat":["99"])"},
      {"absent investigations default to 24", R"("Id":"1","Age":"30","Treat":["02"])", R"("Id":"1","Success":true,"TKB":"VB08Z","Invest":["24"],"Treat":["02"])"},
      {"neither list: two blank errors", R"("Id":"1","Age":"30","Invest":[])", R"("Id":"1","Success":false,"Errors":[)" R"({"Field":"Invest","Message":"is blank","Value":"","Index":"0"},)" R"({"Field":"Treat","Message":"is blank","Value":"","Index":"0"}],)" R"("TKB":"UZ01Z","Invest":[])"},
      {"a later pair sorting first wins", R"("Age":"30","Invest":["01"],"Treat":["01","02"])", R"("Success":true,"TKB":"VB03Z","Invest":["01"],"Treat":["01","02"])"},
      {"an earlier lower TKB stays", R"("Age":"30","Invest":["01"],"Treat":["02","01"])", R"("Success":true,"TKB":"VB03Z","Invest":["01"],"Treat":["02","01"])"},
      {"a prefix sorts first", R"("Age":"30","Invest":["01","02"],"Treat":["01"])", R"("Success":true,"TKB":"VB05","Invest":["01","02"],"Treat":["01"])"},
      {"bytes compare as unsigned values", R"("Age":"30","Invest":["01"],"Treat":["01","04"])", R"("Success":true,"TKB":"VB05Z","Invest":["01"],"Treat":["01","04"])"},
      {"the rules of a pair are evaluated", R"("Age":"5","Invest":["03"],"Treat":["03"])", R"("Success":true,"TKB":"VB20Z","Invest":["03"],"Treat":["03"])"},
      {"no pair matches: ungroupable without error", R"("Age":"30","Invest":["03"],"Treat":["03"])", R"("Success":false,"TKB":"UZ01Z","Invest":["03"],"Treat":["03"])"},
      {"patient group replaces the TKB", R"("Age":"30","AEPatGroup":"20","Invest":["01"],"Treat":["01"])", R"("Success":true,"TKB":"VB99Z","Invest":["01"],"Treat":["01"])"},
      {"patient group giving UZ01Z is ignored", R"("Age":"30","AEPatGroup":"30","Invest":["01"],"Treat":["01"])", R"("Success":true,"TKB":"VB05Z","Invest":["01"],"Treat":["01"])"},
      {"patient group without entry", R"("Age":"30","AEPatGroup":"10","Invest":["01"],"Treat":["01"])", R"("Success":true,"TKB":"VB05Z","Invest":["01"],"Treat":["01"])"},
      {"patient group needs a TKB", R"("Age":"30","AEPatGroup":"20","Invest":["03"],"Treat":["03"])", R"("Success":false,"TKB":"UZ01Z","Invest":["03"],"Treat":["03"])"},
      {"patient group needs an error-free episode", R"("Age":"30","AEPatGroup":"20","Invest":[])", R"("Success":false,"Errors":[)" R"({"Field":"Invest","Message":"is blank","Value":"","Index":"0"},)" R"({"Field":"Treat","Message":"is blank","Value":"","Index":"0"}],)" R"("TKB":"UZ01Z","Invest":[])"},
      {"missing Age stops grouping", R"("Invest":["01"],"Treat":["01"])", R"("Success":false,"Errors":[{"Field":"Age","Message":"is blank","Value":"","Index":""}],)" R"("TKB":"UZ01Z","Invest":["01"],"Treat":["01"])"},
      {"invalid investigation stops grouping", R"("Age":"30","Invest":["01","77"],"Treat":["01"])", R"("Success":false,)" R"("Errors":[{"Field":"Invest","Message":"is invalid","Value":"77","Index":"1"}],)" R"("TKB":"UZ01Z","Invest":["01","77"],"Treat":["01"])"},
      {"invalid patient group stops grouping", R"("Age":"30","AEPatGroup":"99","Invest":["01"],"Treat":["01"])", R"("Success":false,)" R"("Errors":[{"Field":"AEPatGroup","Message":"is invalid","Value":"99","Index":""}],)" R"("TKB":"UZ01Z","Invest":["01"],"Treat":["01"])"},
      {"a supplied TKB sorting first stays", R"("Age":"30","TKB":"VA00Z","Invest":["01"],"Treat":["01"])", R"("Success":true,"TKB":"VA00Z","Invest":["01"],"Treat":["01"])"},
      {"a supplied TKB sorting later is replaced", R"("Age":"30","TKB":"ZZ00Z","Invest":["01"],"Treat":["01"])", R"("Success":true,"TKB":"VB05Z","Invest":["01"],"Treat":["01"])"},
  };
  // clang-format on
  for (const EpisodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool success = std::string(c.output).find(R"("Success":true)") != std::string::npos;
    EXPECT_EQ(Group(EpisodesRequest("EM", {c.input}, kEchoed)),
              HiddenSpellResponse(success, {std::string("{") + c.output + "}"}));
  }
}

TEST_F(EMProcessorTest, OneFailedAttendanceFailsOnlyTheSpell) {
  EXPECT_EQ(
      Group(EpisodesRequest("EM",
                            {R"("Id":"a","Age":"30","Invest":["01"],"Treat":["01"])",
                             R"("Id":"b","Age":"30","Invest":["03"],"Treat":["03"])"},
                            kEchoed)),
      HiddenSpellResponse(
          false, {R"({"Id":"a","Success":true,"TKB":"VB05Z","Invest":["01"],"Treat":["01"]})",
                  R"({"Id":"b","Success":false,"TKB":"UZ01Z","Invest":["03"],"Treat":["03"]})"}));
}

TEST_F(EMProcessorTest, SpellWithoutAttendancesSucceeds) {
  EXPECT_EQ(Group(EpisodesRequest("EM", {}, kEchoed)), HiddenSpellResponse(true, {}));
}

// The rule engine's lists and, where asked, one trigger row of each "EM" table.
TestDataSet PartialData(bool combinations, bool patientGroups) {
  TestDataSet data;
  data.List("Approach", "X", 1).List("Site", "Y", 1).Rule("Default", "True", "", "", "", "", "");
  if (combinations) {
    data.Trigger("EM", "Combination", "I 01+T 01", "Default", "VB05Z", "Default", "");
  }
  if (patientGroups) data.Trigger("EM", "AEPatGroup", "20", "Default", "VB99Z", "Default", "");
  return data;
}

// The mode used directly, to see its state across initialisations.
class EMProcessorStateTest : public ::testing::Test {
 protected:
  // Groups one attendance of patient group 20 over pair (01, 01); returns its TKB.
  static std::string GroupOne(EMProcessor& mode, bool* spellSuccess) {
    Spell spell;
    spell.episodes.emplace_back();
    Episode& episode = spell.episodes.back();
    episode.Field("Age") = "30";
    episode.Field("AEPatGroup") = "20";
    episode.ArrayField("Invest") = {"01"};
    episode.ArrayField("Treat") = {"01"};
    EXPECT_TRUE(mode.Process(spell));
    *spellSuccess = spell.success;
    EXPECT_EQ(episode.success, spell.success);
    const std::string* tkb = episode.FindField("TKB");
    return tkb == nullptr ? "(none)" : *tkb;
  }
};

TEST_F(EMProcessorStateTest, UngroupableUntilInitialised) {
  EMProcessor never;
  bool success = true;
  EXPECT_EQ(GroupOne(never, &success), "UZ01Z");
  EXPECT_FALSE(success);

  struct Case {
    const char* name;
    bool combinations;
    bool patientGroups;
  };
  const Case cases[] = {
      {"combination table missing", false, true},
      {"patient-group table missing", true, false},
      {"both present", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EMProcessor mode;
    ReferenceDataStore store;
    TestDataSet data = PartialData(c.combinations, c.patientGroups);
    ASSERT_TRUE(data.LoadInto(&store));
    bool ready = c.combinations && c.patientGroups;
    EXPECT_EQ(mode.Initialise(store), ready);
    EXPECT_EQ(GroupOne(mode, &success), ready ? "VB99Z" : "UZ01Z");
    EXPECT_EQ(success, ready);
  }
}

TEST_F(EMProcessorStateTest, FailedReinitialisationForgetsTheEarlierTables) {
  EMProcessor mode;
  ReferenceDataStore store;
  TestDataSet good = EmData();
  ASSERT_TRUE(good.LoadInto(&store));
  ASSERT_TRUE(mode.Initialise(store));
  bool success = false;
  EXPECT_EQ(GroupOne(mode, &success), "VB99Z");
  EXPECT_TRUE(success);

  TestDataSet bad = PartialData(false, true);
  ASSERT_TRUE(bad.LoadInto(&store));
  EXPECT_FALSE(mode.Initialise(store));
  EXPECT_EQ(GroupOne(mode, &success), "UZ01Z");
  EXPECT_FALSE(success);
}

TEST_F(EMProcessorStateTest, FieldListsAreReplacedAtEachInitialisation) {
  EMProcessor mode;
  ReferenceDataStore store;
  TestDataSet data = EmData();
  ASSERT_TRUE(data.LoadInto(&store));
  ASSERT_TRUE(mode.Initialise(store));
  ASSERT_TRUE(mode.Initialise(store));
  EXPECT_EQ(*mode.InputEpisodeFields(), (FieldList{"Age", "AEPatGroup", "Invest", "Treat"}));
  EXPECT_EQ(*mode.OutputEpisodeFields(), FieldList{"TKB"});
  EXPECT_TRUE(mode.InputSpellFields()->empty());
  EXPECT_TRUE(mode.OutputSpellFields()->empty());
}

}  // namespace
}  // namespace tkb
