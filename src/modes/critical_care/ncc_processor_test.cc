#include "modes/critical_care/ncc_processor.h"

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

const char kLowBand[] = "0001_2000";
const char kMiddleBand[] = "2001_9999";

// Activity codes and their ranks: "01" 5, "09" 4, "02", "05" and "06" 3, "04" and "07" 2, "03"
// 1, "99" 0; "08" is unranked. "06" is grouped by the code after it, "07" gives the "UZ21"
// detail, "04" the "UZ11" detail and "02" some other detail.
TestDataSet NccData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("DISMETH", Values{"1", "4"})
      .Validation("Age_days", Values{"0", "2", "3", "7", "8", "10"})
      .Validation("CCAC", Values{"02", "03", "04", "05", "06", "07", "08"})
      .Validation("NCC_CCUF", Values{"01", "13"})
      .Validation("PerWtBand", Values{kLowBand, kMiddleBand})
      .Validation("GestLen", Values{"0", "33", "34", "35", "36", "40"});
  const std::pair<const char*, int> ranks[] = {{"01", 5}, {"09", 4}, {"02", 3},
                                               {"05", 3}, {"06", 3}, {"04", 2},
                                               {"07", 2}, {"03", 1}, {"99", 0}};
  for (const auto& rank : ranks) data.List("NCCHier", rank.first, rank.second);
  data.List("Code03", "03", 1)
      .Rule("Next03", "NextDataItemInList", "CCAC", "1", "1", "", "Code03")
      .Trigger("NCC1", "CCAC", "06", "Next03", "XA06N", "Default", "")
      .Trigger("NCC1", "CCAC", "06", "Default", "XA06D", "Default", "")
      .Trigger("NCC1", "CCAC", "07", "Default", "XA07Z", "Default", "UZ21")
      .Trigger("NCC1", "CCAC", "04", "Default", "XA04Z", "Default", "UZ11")
      .Trigger("NCC1", "CCAC", "02", "Default", "XA02Z", "Default", "UZ05");
  for (const char* code : {"01", "03", "05", "09", "99"}) {
    data.Trigger("NCC1", "CCAC", code, "Default", std::string("XA") + code + "Z", "Default", "");
  }
  return data;
}

// A baby of 40 weeks, ten days old, weighing 3, alive on a day that is not its discharge day.
JsonRecord Day(const std::vector<std::string>& codes) {
  JsonRecord body;
  body.Set("CCDate", "20190101")
      .Set("DISDATE", "20190105")
      .Set("NCC_CCUF", "01")
      .Set("Age_days", "10")
      .Set("DISMETH", "1")
      .Set("GestLen", "40")
      .Set("PerWt", "3")
      .List("CCAC", codes);
  return body;
}

using NCCProcessorTest = PreparedTest<NccData>;

const std::vector<std::string> kExtraItems = {"PerWtBand", "CCAC", "GroupingMethodFlag", "Age_days",
                                              "GestLen"};

struct NccCase {
  const char* name;
  std::string episode;
  const char* tkb;
  const char* errors;
  const char* ccac;
  const char* band;
};

void ExpectCases(const std::vector<NccCase>& cases) {
  for (const NccCase& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupResponse(EpisodesRequest("NCC", {c.episode}, kExtraItems));
    ASSERT_EQ(response.EpisodeCount(), 1u) << response.text();
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), c.tkb);
    EXPECT_EQ(Joined(response.EpisodeErrors(0)), c.errors);
    EXPECT_EQ(response.EpisodeItem(0, "CCAC"), c.ccac);
    EXPECT_EQ(response.EpisodeItem(0, "PerWtBand"), c.band);
    const bool grouped = std::string(c.errors).empty();
    EXPECT_EQ(response.EpisodeSuccess(0), grouped);
    EXPECT_EQ(response.EpisodeItem(0, "GroupingMethodFlag"), grouped ? kAbsent : "U");
    // Episodes in error never fail the spell.
    EXPECT_TRUE(response.Success());
  }
}

TEST_F(NCCProcessorTest, BandsTheWeight) {
  auto weighing = [](const char* weight) { return Day({"05"}).Set("PerWt", weight).Members(); };
  ExpectCases({
      {"2", weighing("2"), "XA05Z", "", "[05]", kLowBand},
      {"2.000", weighing("2.000"), "XA05Z", "", "[05]", kLowBand},
      {"0.5", weighing("0.5"), "XA05Z", "", "[05]", kLowBand},
      {"000.001", weighing("000.001"), "XA05Z", "", "[05]", kLowBand},
      {"no digits before the point", weighing(".5"), "XA05Z", "", "[05]", kLowBand},
      {"no digits after the point", weighing("2."), "XA05Z", "", "[05]", kLowBand},
      {"2.001", weighing("2.001"), "XA05Z", "", "[05]", kMiddleBand},
      {"9.999", weighing("9.999"), "XA05Z", "", "[05]", kMiddleBand},
      {"10", weighing("10"), "UZ01Z", "PerWt|is invalid|10|", "[05]", "10"},
      {"0", weighing("0"), "UZ01Z", "PerWt|is invalid|0|", "[05]", "0"},
      {"four decimals", weighing("1.2345"), "UZ01Z", "PerWt|is invalid|1.2345|", "[05]", "1.2345"},
      {"four digits", weighing("1234"), "UZ01Z", "PerWt|is invalid|1234|", "[05]", "1234"},
      {"two points", weighing("1.2.3"), "UZ01Z", "PerWt|is invalid|1.2.3|", "[05]", "1.2.3"},
      {"a point alone", weighing("."), "UZ01Z", "PerWt|is invalid|.|", "[05]", "."},
      {"a sign", weighing("-1"), "UZ01Z", "PerWt|is invalid|-1|", "[05]", "-1"},
      {"empty", weighing(""), "UZ01Z", "PerWt|is blank||", "[05]", ""},
      {"absent", Day({"05"}).Remove("PerWt").Members(), "UZ01Z", "PerWt|is blank||", "[05]", ""},
      {"a supplied band stands",
       Day({"05"}).Set("PerWt", "1").Set("PerWtBand", kMiddleBand).Members(), "XA05Z", "", "[05]",
       kMiddleBand},
  });
}

TEST_F(NCCProcessorTest, DerivesActivityCodes) {
  auto baby = [](const char* gestation, const char* age) {
    return Day({"05"}).Set("GestLen", gestation).Set("Age_days", age);
  };
  ExpectCases({
      {"33 weeks", baby("33", "10").Members(), "XA09Z", "", "[05,09]", kMiddleBand},
      {"34 weeks, 7 days", baby("34", "7").Members(), "XA09Z", "", "[05,09]", kMiddleBand},
      {"34 weeks, 8 days", baby("34", "8").Members(), "XA05Z", "", "[05]", kMiddleBand},
      {"35 weeks, 2 days", baby("35", "2").Members(), "XA09Z", "", "[05,09]", kMiddleBand},
      {"35 weeks, 3 days", baby("35", "3").Members(), "XA05Z", "", "[05]", kMiddleBand},
      {"36 weeks, 2 days, low weight", baby("36", "2").Set("PerWt", "1.5").Members(), "XA09Z", "",
       "[05,09]", kLowBand},
      {"36 weeks, 3 days, low weight", baby("36", "3").Set("PerWt", "1.5").Members(), "XA05Z", "",
       "[05]", kLowBand},
      {"36 weeks, 2 days, middle weight", baby("36", "2").Members(), "XA05Z", "", "[05]",
       kMiddleBand},
      {"died on the day of care",
       Day({"05"}).Set("CCDate", "20190105").Set("DISMETH", "4").Members(), "XA01Z", "", "[05,01]",
       kMiddleBand},
      {"discharged alive on the day of care", Day({"05"}).Set("CCDate", "20190105").Members(),
       "XA05Z", "", "[05]", kMiddleBand},
      {"died on another day", Day({"05"}).Set("DISMETH", "4").Members(), "XA05Z", "", "[05]",
       kMiddleBand},
      {"unit 13 with code 03", Day({"03"}).Set("NCC_CCUF", "13").Members(), "XA01Z", "", "[03,01]",
       kMiddleBand},
      {"another unit with code 03", Day({"03"}).Members(), "XA03Z", "", "[03]", kMiddleBand},
      {"unit 13 without code 03", Day({"05"}).Set("NCC_CCUF", "13").Members(), "XA05Z", "", "[05]",
       kMiddleBand},
      {"activity codes absent", Day({}).Remove("CCAC").Members(), "XA99Z", "", "[99]", kMiddleBand},
      {"activity codes empty", Day({}).Members(), "XA99Z", "", "[99]", kMiddleBand},
      {"absent codes and 33 weeks", Day({}).Remove("CCAC").Set("GestLen", "33").Members(), "XA09Z",
       "", "[99,09]", kMiddleBand},
      {"all three derived, in order",
       Day({})
           .Remove("CCAC")
           .Set("GestLen", "33")
           .Set("CCDate", "20190105")
           .Set("DISMETH", "4")
           .Members(),
       "XA01Z", "", "[99,09,01]", kMiddleBand},
      {"invalid age is repaired, nothing derived", baby("33", "x").Members(), "UZ01Z",
       "Age_days|is invalid|x|", "[05]", kMiddleBand},
  });
}

// The age and gestation a rule may read are repaired to "0" when invalid.
TEST_F(NCCProcessorTest, RepairsAnInvalidAgeAndGestation) {
  const std::string episode = Day({"05"}).Set("GestLen", "x").Set("Age_days", "-4").Members();
  Response response = GroupResponse(EpisodesRequest("NCC", {episode}, kExtraItems));
  ASSERT_EQ(response.EpisodeCount(), 1u) << response.text();
  EXPECT_EQ(Joined(response.EpisodeErrors(0)), "Age_days|is invalid|-4|; GestLen|is invalid|x|");
  EXPECT_EQ(response.EpisodeItem(0, "Age_days"), "0");
  EXPECT_EQ(response.EpisodeItem(0, "GestLen"), "0");
}

TEST_F(NCCProcessorTest, GroupsByTheDominantCode) {
  ExpectCases({
      {"tie: the first listed wins", Day({"06", "05"}).Members(), "XA06D", "", "[06,05]",
       kMiddleBand},
      {"tie the other way round", Day({"05", "06"}).Members(), "XA05Z", "", "[05,06]", kMiddleBand},
      {"gate position is the dominant code's", Day({"03", "06", "03"}).Members(), "XA06N", "",
       "[03,06,03]", kMiddleBand},
      {"unranked code", Day({"08"}).Members(), kAbsent, "", "[08]", kMiddleBand},
      {"inappropriate code at its position", Day({"03", "07"}).Members(), "UZ01Z",
       "CCAC|UZ21 - CCAC Inappropriate for NCC|07|1", "[03,07]", kMiddleBand},
      {"neonatal critical care error", Day({"04"}).Members(), "UZ01Z",
       "CCAC|UZ11 - Neonatal Critical Care Error|04|0", "[04]", kMiddleBand},
      {"another detail records nothing", Day({"02"}).Members(), "XA02Z", "", "[02]", kMiddleBand},
      {"care date absent", Day({"05"}).Remove("CCDate").Members(), "UZ01Z", "CCDate|is blank||",
       "[05]", kMiddleBand},
      {"discharge date impossible", Day({"05"}).Set("DISDATE", "20191301").Members(), "UZ01Z",
       "DISDATE|is invalid|20191301|", "[05]", kMiddleBand},
      {"discharge method absent", Day({"05"}).Remove("DISMETH").Members(), "UZ01Z",
       "DISMETH|is blank||", "[05]", kMiddleBand},
      {"activity code not listed", Day({"05", "77"}).Members(), "UZ01Z", "CCAC|is invalid|77|1",
       "[05,77]", kMiddleBand},
  });
}

TEST_F(NCCProcessorTest, SpellSucceedsWhileAnEpisodeFails) {
  Response response = GroupResponse(EpisodesRequest(
      "NCC", {Day({"05"}).Members(), Day({"07"}).Members(), Day({"05"}).Members()}));
  ASSERT_EQ(response.EpisodeCount(), 3u) << response.text();
  EXPECT_TRUE(response.EpisodeSuccess(0));
  EXPECT_FALSE(response.EpisodeSuccess(1));
  EXPECT_EQ(response.EpisodeItem(1, "TKB"), "UZ01Z");
  EXPECT_TRUE(response.EpisodeSuccess(2));
  EXPECT_EQ(response.EpisodeItem(2, "TKB"), "XA05Z");
  EXPECT_TRUE(response.Success());
}

TEST_F(NCCProcessorTest, FailedReloadLeavesNoTableInUse) {
  TestDataSet failing = TestDataSet::WithoutModeTables();
  failing.Validation("DISMETH", "1");
  // "NCCHier" and ("NCC1", "CCAC") are missing.
  ASSERT_FALSE(failing.Prepare());
  Response response = GroupResponse(EpisodesRequest("NCC", {Day({"05"}).Members()}, kExtraItems));
  ASSERT_EQ(response.EpisodeCount(), 1u) << response.text();
  EXPECT_EQ(response.EpisodeItem(0, "TKB"), kAbsent);
  EXPECT_EQ(response.EpisodeItem(0, "PerWtBand"), kMiddleBand);
}

TEST_F(NCCProcessorTest, ProcessBeforeInitialiseTouchesNoTable) {
  NCCProcessor processor;
  Spell spell;
  spell.episodes.resize(1);
  spell.episodes[0].SetField("PerWt", "1.5");
  EXPECT_TRUE(processor.Process(spell));
  EXPECT_EQ(spell.episodes[0].FieldOrEmpty("PerWtBand"), kLowBand);
  EXPECT_EQ(spell.episodes[0].FindField("TKB"), nullptr);
  EXPECT_TRUE(spell.success);
}

}  // namespace
}  // namespace tkb
