#include "modes/critical_care/acc_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/plugin_client.h"
#include "testing/request_builder.h"
#include "testing/response_reader.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using Values = std::vector<std::string>;

const char kNoCounts[] = "[,,,,,,,,,]";

// Unit functions: "01" groups plainly, "02" by whether the third day count ("BRSD") is "0",
// "03" has no triggers, "04" a trigger that never matches, "13" the grouping error.
TestDataSet AccData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("ACC_CCUF", Values{"01", "02", "03", "04", "13"})
      .Validation("ACCDays", Values{"0", "1", "2", "3", "5", "2147483647"})
      .List("Zero", "0", 1)
      .Rule("ThirdCountZero", "DataItemInList", "ACCDays", "3", "3", "", "Zero")
      .Trigger("ACC1", "ACC_CCUF", "01", "Default", "XC01Z", "Default", "")
      .Trigger("ACC1", "ACC_CCUF", "02", "ThirdCountZero", "XC02A", "Default", "")
      .Trigger("ACC1", "ACC_CCUF", "02", "Default", "XC02B", "Default", "")
      .Trigger("ACC1", "ACC_CCUF", "04", "Never", "XC04Z", "Default", "")
      .Trigger("ACC1", "ACC_CCUF", "13", "Default", "XC13Z", "Default", "UZ13");
  return data;
}

using ACCProcessorTest = PreparedTest<AccData>;

std::string Period(const std::string& unitFunction, const std::string& start,
                   const std::string& discharge) {
  return "\"ACC_CCUF\":\"" + unitFunction + "\",\"CC_Start_Date\":\"" + start +
         "\",\"CC_Discharge_Date\":\"" + discharge + "\"";
}

struct AccCase {
  const char* name;
  std::string episode;
  const char* tkb;
  const char* days;
  const char* flag;
  const char* errors;
  const char* accDays;
};

TEST_F(ACCProcessorTest, GroupsCountsAndFlagsOnePeriod) {
  const std::string threeDays = Period("01", "20190101", "20190103");
  const std::string fiveDays = Period("01", "20190101", "20190105");
  const std::string limit = "2147483647";
  // clang-format off
  const AccCase cases[] = {
      {"three days", threeDays, "XC01Z", "3", kAbsent, "", kNoCounts},
      {"same day", Period("01", "20190101", "20190101"), "XC01Z", "1", kAbsent, "", kNoCounts},
      {"discharge before start", Period("01", "20190103", "20190101"), "XC01Z", "-1", "F", "", kNoCounts},
      {"start absent", R"("ACC_CCUF":"01","CC_Discharge_Date":"20190103")", "XC01Z", "-1", "F", "", kNoCounts},
      {"start empty", Period("01", "", "20190103"), "XC01Z", "-1", "F", "", kNoCounts},
      {"start of seven characters counts as the same day", Period("01", "2019010", "20190103"), "XC01Z", "1", kAbsent, "", kNoCounts},
      {"29 February of a common year", Period("01", "20190229", "20190301"), "XC01Z", "-1", "F", "", kNoCounts},
      {"29 February of a leap year", Period("01", "20200229", "20200301"), "XC01Z", "2", kAbsent, "", kNoCounts},
      {"level days above the day count", threeDays + R"(,"CCL2D":"2","CCL3D":"2")", "XC01Z", "3", "F", "", "[,,,,,,,,2,2]"},
      {"respiratory days above level days", fiveDays + R"(,"ARSD":"1","BRSD":"1","CCL2D":"1")", "XC01Z", "5", "F", "", "[,,1,1,,,,,1,]"},
      {"consistent counts", fiveDays + R"(,"ARSD":"1","BRSD":"1","CCL2D":"1","CCL3D":"1")", "XC01Z", "5", kAbsent, "", "[,,1,1,,,,,1,1]"},
      {"counts near the 32-bit limit do not wrap", threeDays + ",\"ARSD\":\"" + limit + "\",\"BRSD\":\"" + limit + "\",\"CCL2D\":\"" + limit + "\",\"CCL3D\":\"" + limit + "\"", "XC01Z", "3", "F", "", "[,,2147483647,2147483647,,,,,2147483647,2147483647]"},
      {"invalid BRSD is repaired to 0", threeDays + R"(,"BRSD":"7")", "UZ01Z", "3", kAbsent, "BRSD|is invalid|7|", "[,,0,,,,,,,]"},
      {"invalid ARSD is repaired to 0", threeDays + R"(,"ARSD":"7")", "UZ01Z", "3", kAbsent, "ARSD|is invalid|7|", "[,,,0,,,,,,]"},
      {"invalid CCL2D is repaired to 0", threeDays + R"(,"CCL2D":"x")", "UZ01Z", "3", kAbsent, "CCL2D|is invalid|x|", "[,,,,,,,,0,]"},
      {"invalid CCL3D is repaired to 0", threeDays + R"(,"CCL2D":"1","CCL3D":"x")", "UZ01Z", "3", kAbsent, "CCL3D|is invalid|x|", "[,,,,,,,,1,0]"},
      {"invalid BCSD is kept", threeDays + R"(,"BCSD":"7")", "UZ01Z", "3", kAbsent, "BCSD|is invalid|7|", "[7,,,,,,,,,]"},
      {"rules read the third count", Period("02", "20190101", "20190103") + R"(,"BRSD":"0")", "XC02A", "3", kAbsent, "", "[,,0,,,,,,,]"},
      {"rules read the third count (not 0)", Period("02", "20190101", "20190103") + R"(,"BRSD":"1","CCL2D":"1")", "XC02B", "3", kAbsent, "", "[,,1,,,,,,1,]"},
      {"unit function absent", R"("CC_Start_Date":"20190101","CC_Discharge_Date":"20190103")", "UZ01Z", "3", kAbsent, "ACC_CCUF|is blank||", kNoCounts},
      {"unit function not listed", Period("77", "20190101", "20190103"), "UZ01Z", "3", kAbsent, "ACC_CCUF|is invalid|77|", kNoCounts},
      {"grouping error detail", Period("13", "20190101", "20190103"), "UZ01Z", "3", kAbsent, "ACC_CCUF|UZ13 - ACC grouping error|13|", kNoCounts},
      {"no triggers for the unit function", Period("03", "20190101", "20190103"), kAbsent, "3", kAbsent, "", kNoCounts},
      {"no trigger matches", Period("04", "20190101", "20190103"), kAbsent, "3", kAbsent, "", kNoCounts},
      {"supplied day list stays in front", threeDays + R"(,"ACCDays":["p"])", "XC01Z", "3", kAbsent, "", "[p,,,,,,,,,,]"},
  };
  // clang-format on
  for (const AccCase& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupResponse(EpisodesRequest("ACC", {c.episode}, {"ACCDays"}));
    ASSERT_EQ(response.EpisodeCount(), 1u) << response.text();
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), c.tkb);
    EXPECT_EQ(response.EpisodeItem(0, "Calc_CC_Days"), c.days);
    EXPECT_EQ(response.EpisodeItem(0, "Flag"), c.flag);
    EXPECT_EQ(Joined(response.EpisodeErrors(0)), c.errors);
    EXPECT_EQ(response.EpisodeItem(0, "ACCDays"), c.accDays);
    const bool grouped = std::string(c.errors).empty();
    EXPECT_EQ(response.EpisodeSuccess(0), grouped);
    EXPECT_EQ(response.Success(), grouped);
  }
}

TEST_F(ACCProcessorTest, OneFailedPeriodFailsTheSpell) {
  const std::string good = Period("01", "20190101", "20190103");
  Response response = GroupResponse(EpisodesRequest("ACC", {good, Period("77", "", "")}));
  ASSERT_EQ(response.EpisodeCount(), 2u) << response.text();
  EXPECT_TRUE(response.EpisodeSuccess(0));
  EXPECT_FALSE(response.EpisodeSuccess(1));
  EXPECT_FALSE(response.Success());
  EXPECT_TRUE(GroupResponse(EpisodesRequest("ACC", {good, good})).Success());
  EXPECT_TRUE(GroupResponse(EpisodesRequest("ACC", {})).Success());
}

// A data set in which every mode lacks its trigger tables: each initialisation fails after
// building its validator.
TestDataSet DataWithoutTriggers() {
  TestDataSet data = TestDataSet::WithoutModeTables();
  data.Validation("ACC_CCUF", "01");
  return data;
}

TEST_F(ACCProcessorTest, GroupsWithoutTriggersAfterAFailedReload) {
  ASSERT_TRUE(GroupResponse(EpisodesRequest("ACC", {Period("01", "20190101", "20190103")}))
                  .EpisodeSuccess(0));

  // The table the first preparation found is gone with the reload and must not be used.
  TestDataSet failing = DataWithoutTriggers();
  ASSERT_FALSE(failing.Prepare());
  Response response = GroupResponse(EpisodesRequest(
      "ACC", {Period("01", "20190101", "20190103"), Period("77", "20190101", "20190103")}));
  ASSERT_EQ(response.EpisodeCount(), 2u) << response.text();
  EXPECT_EQ(response.EpisodeItem(0, "TKB"), kAbsent);
  EXPECT_EQ(response.EpisodeItem(0, "Calc_CC_Days"), "3");
  EXPECT_TRUE(response.EpisodeSuccess(0));
  EXPECT_EQ(Joined(response.EpisodeErrors(1)), "ACC_CCUF|is invalid|77|");
  EXPECT_EQ(response.EpisodeItem(1, "TKB"), "UZ01Z");
}

TEST_F(ACCProcessorTest, RepeatedPreparationListsEachOutputOnce) {
  ASSERT_TRUE(data_.Prepare());
  Response response = GroupResponse(EpisodesRequest("ACC", {Period("01", "20190101", "20190103")}));
  const std::string& text = response.text();
  size_t first = text.find("\"Calc_CC_Days\"");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("\"Calc_CC_Days\"", first + 1), std::string::npos) << text;
}

TEST_F(ACCProcessorTest, ProcessBeforeInitialiseTouchesNoTable) {
  ACCProcessor processor;
  Spell spell;
  spell.episodes.resize(1);
  spell.episodes[0].SetField("ACC_CCUF", "01");
  EXPECT_TRUE(processor.Process(spell));
  EXPECT_EQ(spell.episodes[0].FindField("TKB"), nullptr);
  EXPECT_EQ(spell.episodes[0].FieldOrEmpty("Calc_CC_Days"), "-1");
  EXPECT_TRUE(processor.OutputEpisodeFields()->empty());
}

}  // namespace
}  // namespace tkb
