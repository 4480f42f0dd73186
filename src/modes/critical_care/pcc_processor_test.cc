#include "modes/critical_care/pcc_processor.h"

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

// Activity codes and their ranks: "14" 6 (grouped by the procedure after its position), "15" 6
// (grouped by the discharge method), "10" and "11" 5, "52", "53", "57", "58" 4, "12" 3 (its TKB
// refined), "13" 2, "99" 1, "20" 0; "22" is unranked.
TestDataSet PccData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("PCC_CCUF", "01")
      .Validation("CCAC", Values{"10", "11", "12", "13", "14", "15", "20", "22", "52", "53", "57",
                                 "58", "99"})
      .Validation("DISMETH", Values{"1", "4", "9"})
      .Validation("ICD", "A01")
      .Validation("OPCS", Values{"X01", "Y01"});
  const std::pair<const char*, int> ranks[] = {{"14", 6}, {"15", 6}, {"10", 5}, {"11", 5},
                                               {"52", 4}, {"53", 4}, {"57", 4}, {"58", 4},
                                               {"12", 3}, {"13", 2}, {"99", 1}, {"20", 0}};
  for (const auto& rank : ranks) data.List("PCCHier", rank.first, rank.second);
  data.List("ProcX", "X01", 1)
      .List("Method9", "9", 1)
      .Rule("NextIsX", "NextDataItemInList", "Procedure", "1", "1", "", "ProcX")
      .Rule("DiedElsewhere", "DataItemInList", "DISMETH", "1", "1", "", "Method9");
  const char* const plain[][2] = {
      {"10", "XA10A"}, {"11", "XA11A"}, {"12", "XA12A"}, {"13", "XA13Z"}, {"20", "XA20Z"},
      {"52", "XB06Z"}, {"53", "XB06Z"}, {"57", "XB57Z"}, {"58", "XB58Z"}, {"99", "XA99Z"}};
  for (const auto& trigger : plain) {
    data.Trigger("PCC1", "CCAC", trigger[0], "Default", trigger[1], "Default", "");
  }
  data.Trigger("PCC1", "CCAC", "14", "NextIsX", "XA14N", "Default", "")
      .Trigger("PCC1", "CCAC", "14", "Default", "XA14D", "Default", "")
      .Trigger("PCC1", "CCAC", "15", "DiedElsewhere", "XA15N", "Default", "")
      .Trigger("PCC1", "CCAC", "15", "Default", "XA15D", "Default", "")
      .Trigger("PCC2", "TKB6", "XA12", "Default", "XA12R", "Default", "")
      .Trigger("PCC2", "TKB6", "XA11", "Never", "XA11R", "Default", "");
  return data;
}

using PCCProcessorTest = PreparedTest<PccData>;

JsonRecord Day(const std::vector<std::string>& codes) {
  JsonRecord body;
  body.Set("CCDate", "20190101")
      .Set("DISDATE", "20190105")
      .Set("DISMETH", "1")
      .Set("PCC_CCUF", "01")
      .List("CCAC", codes);
  return body;
}

struct PccCase {
  const char* name;
  std::string episode;
  const char* tkb;
  const char* errors;
  const char* ccac;
  const char* dischargeMethod;
};

TEST_F(PCCProcessorTest, GroupsEachDayByItsDominantCode) {
  const std::vector<std::string> procedures = {"y01", "y01", "x01"};
  // clang-format off
  const PccCase cases[] = {
      {"higher rank wins", Day({"12", "10"}).Members(), "XA10A", "", "[12,10]", "1"},
      {"tie: the first listed wins", Day({"11", "10"}).Members(), "XA11A", "", "[11,10]", "1"},
      {"tie the other way round", Day({"10", "11"}).Members(), "XA10A", "", "[10,11]", "1"},
      {"rank 0 never dominates", Day({"20"}).Members(), kAbsent, "", "[20]", "1"},
      {"unranked code", Day({"22"}).Members(), kAbsent, "", "[22]", "1"},
      {"TKB refined by its first four characters", Day({"12"}).Members(), "XA12R", "", "[12]", "1"},
      {"activity codes absent", Day({}).Remove("CCAC").Members(), "XA99Z", "", "[99]", "1"},
      {"activity codes empty", Day({}).Members(), "XA99Z", "", "[99]", "1"},
      {"only an empty code", Day({""}).Members(), "XA99Z", "", "[,99]", "1"},
      {"gate position is the dominant code's", Day({"20", "14"}).List("Procedure", procedures).Members(), "XA14N", "", "[20,14]", "1"},
      {"gate position 0", Day({"14"}).List("Procedure", procedures).Members(), "XA14D", "", "[14]", "1"},
      {"death on the day of the episode stays 4", Day({"15"}).Set("DISMETH", "4").Set("CCDate", "20190105").Members(), "XA15D", "", "[15]", "4"},
      {"death on another day becomes 9", Day({"15"}).Set("DISMETH", "4").Members(), "XA15N", "", "[15]", "9"},
      {"care date of seven characters", Day({"10"}).Set("CCDate", "2019010").Members(), "UZ01Z", "CCDate|is invalid|2019010|", "[10]", "1"},
      {"care date of nine characters", Day({"10"}).Set("CCDate", "201901011").Members(), "UZ01Z", "CCDate|is invalid|201901011|", "[10]", "1"},
      {"care date with letters", Day({"10"}).Set("CCDate", "2019ab01").Members(), "UZ01Z", "CCDate|is invalid|2019ab01|", "[10]", "1"},
      {"care date absent, discharge date impossible", Day({"10"}).Remove("CCDate").Set("DISDATE", "20190230").Members(), "UZ01Z", "CCDate|is blank||; DISDATE|is invalid|20190230|", "[10]", "1"},
      {"discharge date empty", Day({"10"}).Set("DISDATE", "").Members(), "UZ01Z", "DISDATE|is blank||", "[10]", "1"},
      {"unit function absent", Day({"10"}).Remove("PCC_CCUF").Members(), "UZ01Z", "PCC_CCUF|is blank||", "[10]", "1"},
      {"diagnoses upper-cased before validation", Day({"10"}).List("Diagnosis", {"a01", "b02"}).Members(), "UZ01Z", "Diagnosis|is invalid|B02|1", "[10]", "1"},
      {"activity code not listed", Day({"10", "77"}).Members(), "UZ01Z", "CCAC|is invalid|77|1", "[10,77]", "1"},
  };
  // clang-format on
  for (const PccCase& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupResponse(EpisodesRequest("PCC", {c.episode}, {"CCAC", "DISMETH"}));
    ASSERT_EQ(response.EpisodeCount(), 1u) << response.text();
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), c.tkb);
    EXPECT_EQ(Joined(response.EpisodeErrors(0)), c.errors);
    EXPECT_EQ(response.EpisodeItem(0, "CCAC"), c.ccac);
    EXPECT_EQ(response.EpisodeItem(0, "DISMETH"), c.dischargeMethod);
    const bool grouped = std::string(c.errors).empty();
    EXPECT_EQ(response.EpisodeSuccess(0), grouped);
    EXPECT_EQ(response.Success(), grouped);
  }
}

// A run of `count` equal items.
struct Run {
  std::string value;
  int count;
};

std::vector<std::string> Expand(const std::vector<Run>& runs) {
  std::vector<std::string> values;
  for (const Run& run : runs) values.insert(values.end(), run.count, run.value);
  return values;
}

std::vector<std::string> DaysWithCodes(const std::vector<Run>& runs) {
  std::vector<std::string> episodes;
  for (const std::string& code : Expand(runs)) episodes.push_back(Day({code}).Members());
  return episodes;
}

struct SpellCase {
  const char* name;
  std::vector<Run> codes;  // one code per episode
  std::vector<Run> tkbs;   // the expected TKB of each episode
};

TEST_F(PCCProcessorTest, LongRunsAreRegroupedAfter90Episodes) {
  // clang-format off
  const SpellCase cases[] = {
      {"90 episodes of 52 stay", {{"52", 90}}, {{"XB06Z", 90}}},
      {"the 91st episode of 52 becomes 57", {{"52", 91}}, {{"XB06Z", 90}, {"XB57Z", 1}}},
      {"and so does every later one", {{"52", 92}}, {{"XB06Z", 90}, {"XB57Z", 2}}},
      {"the 91st episode of 53 becomes 58", {{"53", 91}}, {{"XB06Z", 90}, {"XB58Z", 1}}},
      {"another code breaks the run", {{"52", 45}, {"10", 1}, {"52", 46}}, {{"XB06Z", 45}, {"XA10A", 1}, {"XB06Z", 46}}},
      {"a run of 53 breaks the run of 52", {{"52", 45}, {"53", 1}, {"52", 46}}, {{"XB06Z", 92}}},
  };
  // clang-format on
  for (const SpellCase& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupResponse(EpisodesRequest("PCC", DaysWithCodes(c.codes)));
    const std::vector<std::string> tkbs = Expand(c.tkbs);
    ASSERT_EQ(response.EpisodeCount(), tkbs.size());
    for (size_t i = 0; i < tkbs.size(); ++i) {
      ASSERT_EQ(response.EpisodeItem(i, "TKB"), tkbs[i]) << "episode " << i;
    }
    EXPECT_TRUE(response.Success());
  }
}

TEST_F(PCCProcessorTest, Code13CountsOnSevenEpisodesOfASpell) {
  std::vector<std::string> episodes = DaysWithCodes({{"13", 8}});
  episodes.push_back(Day({"13", "10"}).Members());
  // Two codes "13" on one episode count it once.
  episodes.insert(episodes.begin(), Day({"13", "13"}).Members());
  Response response = GroupResponse(EpisodesRequest("PCC", episodes, {"CCAC"}));
  ASSERT_EQ(response.EpisodeCount(), 10u) << response.text();
  EXPECT_EQ(response.EpisodeItem(0, "CCAC"), "[13,13]");
  for (size_t i = 1; i < 7; ++i) {
    EXPECT_EQ(response.EpisodeItem(i, "CCAC"), "[13]") << "episode " << i;
    EXPECT_EQ(response.EpisodeItem(i, "TKB"), "XA13Z") << "episode " << i;
  }
  EXPECT_EQ(response.EpisodeItem(7, "CCAC"), "[,99]");
  EXPECT_EQ(response.EpisodeItem(7, "TKB"), "XA99Z");
  EXPECT_EQ(response.EpisodeItem(8, "CCAC"), "[,99]");
  EXPECT_EQ(response.EpisodeItem(9, "CCAC"), "[,10]");
  EXPECT_EQ(response.EpisodeItem(9, "TKB"), "XA10A");
}

TEST_F(PCCProcessorTest, CountersLiveForOneRequest) {
  ASSERT_EQ(
      GroupResponse(EpisodesRequest("PCC", DaysWithCodes({{"13", 7}, {"52", 90}}))).EpisodeCount(),
      97u);
  Response next = GroupResponse(EpisodesRequest("PCC", DaysWithCodes({{"13", 1}, {"52", 1}})));
  EXPECT_EQ(next.EpisodeItem(0, "TKB"), "XA13Z");
  EXPECT_EQ(next.EpisodeItem(1, "TKB"), "XB06Z");
}

TEST_F(PCCProcessorTest, OneFailedDayFailsTheSpell) {
  Response response = GroupResponse(
      EpisodesRequest("PCC", {Day({"10"}).Members(), Day({"10"}).Remove("DISMETH").Members()}));
  EXPECT_TRUE(response.EpisodeSuccess(0));
  EXPECT_FALSE(response.EpisodeSuccess(1));
  EXPECT_EQ(Joined(response.EpisodeErrors(1)), "DISMETH|is blank||");
  EXPECT_FALSE(response.Success());
}

TEST_F(PCCProcessorTest, FailedReloadLeavesNoTableInUse) {
  TestDataSet failing = TestDataSet::WithoutModeTables();
  failing.List("PCCHier", "10", 5).Trigger("PCC1", "CCAC", "10", "Default", "XA10A", "Default", "");
  // ("PCC2", "TKB6") is missing: the mode must not group with the tables it kept.
  ASSERT_FALSE(failing.Prepare());
  Response response = GroupResponse(EpisodesRequest("PCC", {Day({"10"}).Members()}));
  ASSERT_EQ(response.EpisodeCount(), 1u) << response.text();
  EXPECT_EQ(response.EpisodeItem(0, "TKB"), kAbsent);
}

// Without a validator nothing is grouped, but the dates are still checked and the codes
// upper-cased.
TEST_F(PCCProcessorTest, ProcessBeforeInitialiseTouchesNoTable) {
  PCCProcessor processor;
  Spell spell;
  spell.episodes.resize(2);
  spell.episodes[0].ArrayField("CCAC") = {"10"};
  spell.episodes[0].ArrayField("Diagnosis") = {"a01"};
  spell.episodes[0].SetField("CCDate", "20190101");
  spell.episodes[0].SetField("DISDATE", "20190101");
  EXPECT_TRUE(processor.Process(spell));
  EXPECT_EQ(spell.episodes[0].FindField("TKB"), nullptr);
  EXPECT_EQ(spell.episodes[0].ArrayField("Diagnosis"), TextList{"A01"});
  EXPECT_TRUE(spell.episodes[0].success);
  EXPECT_EQ(spell.episodes[1].ArrayField("CCAC"), TextList{"99"});
  ASSERT_EQ(spell.episodes[1].errors.size(), 2u);
  EXPECT_EQ(spell.episodes[1].errors[0].field, "CCDate");
  EXPECT_EQ(spell.episodes[1].FieldOrEmpty("TKB"), "UZ01Z");
  EXPECT_FALSE(spell.success);
}

}  // namespace
}  // namespace tkb
