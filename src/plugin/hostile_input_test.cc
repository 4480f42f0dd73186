// Requests a host may hand over from a damaged or hostile extract: huge texts and spells, deep
// nesting, odd bytes, duplicate members, numbers for strings and numbers at the 32-bit edges.
// Every answer must pass the fuzz targets' own check (whole, cut and counted right, JSON, every
// episode back with its "Id"); the tables say what else it must show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/processor.h"
#include "testing/fuzz_checks.h"
#include "testing/request_builder.h"
#include "testing/response_reader.h"
#include "testing/sample_data.h"

namespace tkb {
namespace {

const char kInternalError[] = "Internal grouping processor error";
const char kUnknownMethod[] = "Unknown grouping method, please use APC/ACC/PCC/NAC/EM/NCC/RENAL";

// A JSON array of `count` copies of the string `text`.
std::string Repeated(const std::string& text, size_t count) {
  std::string array = "[";
  array.reserve(count * (text.size() + 3) + 2);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) array += ',';
    array += '"' + text + '"';
  }
  return array + "]";
}

// The item `name` of episode `index` of a response, or of the spell for -1.
std::string ItemOf(const Response& response, int index, const char* name) {
  return index < 0 ? response.Item(name) : response.EpisodeItem(index, name);
}

// `depth` nested JSON arrays, closed.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The texts a conversion may meet at and beyond the 32-bit edges.
const char* const kEdgeIntegers[] = {
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967296",
    "99999999999999999999",
    " +0000000000000000000000012",
    "-",
    "9223372036854775808",
};

class HostileInputTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new TestDataSet(SampleTables());
    // A data set may well accept numbers at the edges; then they reach the arithmetic.
    for (const char* list : {"EpiDur", "ACCDays", "Age", "Age_days", "GestLen"}) {
      for (const char* value : kEdgeIntegers) data_->Validation(list, value);
    }
    processor_ = new Processor;
    prepared_ = processor_->Prepare(data_->Write().c_str());
  }
  static void TearDownTestSuite() {
    delete processor_;
    delete data_;
  }
  void SetUp() override { ASSERT_TRUE(prepared_); }

  // The whole answer, after the checks every answer must pass.
  static std::string Answer(const std::string& request) {
    std::string answer;
    EXPECT_EQ(CheckRequest(*processor_, request, &answer), "") << request.substr(0, 300);
    return answer;
  }

  static TestDataSet* data_;
  static Processor* processor_;
  static bool prepared_;
};

TestDataSet* HostileInputTest::data_ = nullptr;
Processor* HostileInputTest::processor_ = nullptr;
bool HostileInputTest::prepared_ = false;

TEST_F(HostileInputTest, EveryModeGroupsItsPlainEpisode) {
  // The other tests start from these episodes; they must reach the grouping itself.
  for (const ModeEpisode& mode : EveryModeEpisode()) {
    const std::string answer = Answer(SpellRequest(mode.group, {mode.episode}));
    EXPECT_NE(answer.find(R"({"Id":"1","Success":true)"), std::string::npos) << answer;
  }
}

// The same checks for each mode in turn, so that each test stays short under the sanitizers.
class HostileModeTest : public HostileInputTest, public testing::WithParamInterface<ModeEpisode> {
 protected:
  std::string Group() const { return GetParam().group; }
  std::string Episode() const { return GetParam().episode; }
};

// The mode's list items, each with a code the sample data accepts for it.
std::vector<std::pair<const char*, const char*>> ListsOf(const std::string& group) {
  if (group == "APC") return {{"Diagnosis", "J189"}, {"Procedure", "H011"}};
  if (group == "ACC") return {{"ACCDays", "1"}, {"ACCDays", "0"}};
  if (group == "PCC") return {{"CCAC", "07"}, {"Procedure", "E851"}};
  if (group == "NCC") return {{"CCAC", "02"}, {"CCAC", "01"}};
  if (group == "NAC") return {{"Procedure", "H251"}, {"Procedure", "X623"}};
  if (group == "EM") return {{"Invest", "01"}, {"Treat", "02"}};
  return {{"RenalBBV", "NEG"}, {"RenalBBV", "POS"}};
}

TEST_P(HostileModeTest, TenMegabytesOfListedCodes) {
  constexpr size_t kHalf = 5 * 1024 * 1024;
  std::string episode = Episode();
  for (const auto& [item, code] : ListsOf(Group())) {
    const size_t count = kHalf / (std::string(code).size() + 3);
    episode = With(episode, std::string("\"") + item + "\":" + Repeated(code, count));
  }
  const std::string request = SpellRequest(Group(), {episode});
  ASSERT_GE(request.size(), 2 * kHalf);
  Answer(request);
}

TEST_P(HostileModeTest, TenMegabyteTextComesBackWhole) {
  const std::string id(10 * 1024 * 1024, 'x');
  const std::string answer =
      Answer(SpellRequest(Group(), {With(Episode(), R"("Id":")" + id + "\"")}));
  EXPECT_EQ(Response(answer).EpisodeItem(0, "Id"), id);
}

TEST_P(HostileModeTest, HundredThousandEpisodes) {
  constexpr int kEpisodes = 100000;
  std::vector<std::string> episodes;
  episodes.reserve(kEpisodes);
  for (int i = 0; i < kEpisodes; ++i) {
    episodes.push_back(With(Episode(), R"("Id":")" + std::to_string(i) + "\""));
  }
  // The check finds every episode back, in order, with its "Id".
  Answer(SpellRequest(Group(), episodes));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, HostileModeTest, testing::ValuesIn(EveryModeEpisode()),
                         [](const testing::TestParamInfo<ModeEpisode>& info) {
                           return std::string(info.param.group);
                         });

TEST_F(HostileInputTest, MillionDeepNesting) {
  constexpr size_t kDepth = 1000000;
  const std::string apc = EveryModeEpisode().front().episode;
  const std::string deepObject = [] {
    std::string text;
    for (size_t i = 0; i < kDepth; ++i) text += R"({"a":)";
    return text + "1" + std::string(kDepth, '}');
  }();
  // The check knows which of these are requests (answered with their one episode) and which
  // are not (answered {}).
  const std::string kCases[] = {
      std::string(kDepth, '['),
      Nested(kDepth),
      deepObject,
      R"({"Group":"APC","Spell":)" + deepObject + "}",
      R"({"Group":"APC","Spell":{"Episodes":)" + Nested(kDepth) + "}}",
      R"({"Group":"APC","Spell":{"Deep":)" + Nested(kDepth) + R"(,"Episodes":[)" + apc + "]}}",
      SpellRequest("APC", {With(apc, R"("Deep":)" + deepObject)}),
      SpellRequest("APC", {With(apc, R"("Diagnosis":)" + Nested(kDepth))}),
      SpellRequest("APC", {apc}, R"("ExtraEpisodeItems":)" + Nested(kDepth)),
      SpellRequest("APC", {apc}, R"("MaxErrors":)" + deepObject),
  };
  for (const std::string& request : kCases) Answer(request);
}

TEST_F(HostileInputTest, OddBytesTravelExactly) {
  const std::string apc = EveryModeEpisode().front().episode;
  // An "Id" as the request writes it, and the bytes the answer must carry back; texts that are
  // not JSON ("" expected) are answered {}.
  const struct {
    const char* json;
    std::string bytes;
  } kCases[] = {
      {R"(a\u0000b)", std::string("a\0b", 3)},
      {R"(\u0000)", std::string(1, '\0')},
      {R"(\u0001\u001f\b\t)", "\x01\x1f\b\t"},
      {"\xff\xfe", "\xff\xfe"},
      {"\xc3\x28", "\xc3\x28"},          // a broken two-byte sequence
      {"\xe2\x82", "\xe2\x82"},          // a cut three-byte sequence
      {"\xed\xa0\x80", "\xed\xa0\x80"},  // an encoded surrogate
      {"\xc0\x80", "\xc0\x80"},          // an overlong NUL
      {"\x80\x9f\xa0\xbf", "\x80\x9f\xa0\xbf"},
      {R"(\u00e9\ud83d\ude00)", "\xc3\xa9\xf0\x9f\x98\x80"},
      {R"(\ud800)", ""},  // a lone surrogate does not parse
      {"\x01", ""},       // a raw control byte does not parse
  };
  for (const auto& test : kCases) {
    const std::string answer =
        Answer(SpellRequest("APC", {With(apc, std::string(R"("Id":")") + test.json + "\"")}));
    if (test.bytes.empty()) {
      EXPECT_EQ(answer, "{}") << test.json;
    } else {
      EXPECT_EQ(Response(answer).EpisodeItem(0, "Id"), test.bytes) << test.json;
    }
  }
}

TEST_F(HostileInputTest, NulBytesAreNeitherCutNorIgnored) {
  const std::string apc = EveryModeEpisode().front().episode;
  // A code with a NUL is not the code before it: it is reported whole.
  std::string answer = Answer(SpellRequest("APC", {With(apc, R"("Diagnosis":["J189\u0000X"])")}));
  EXPECT_NE(answer.find(R"("Value":"J189\u0000X")"), std::string::npos) << answer;
  // Nor is a mode or an item name.
  answer = Answer(R"({"Group":"APC\u0000","Spell":{"Id":"S","Episodes":[)" + apc + "]}}");
  EXPECT_NE(answer.find(kUnknownMethod), std::string::npos) << answer;
  answer = Answer(SpellRequest("APC", {R"({"Id\u0000":"1"})"}));
  EXPECT_EQ(Response(answer).EpisodeItem(0, "Id"), kAbsent);
  // A raw NUL ends the request text.
  answer = Answer(std::string(R"({"Group":"EM")") + '\0' + R"(,"Spell":{}})");
  EXPECT_EQ(answer, "{}");
}

TEST_F(HostileInputTest, DuplicateMembers) {
  const std::string em = EveryModeEpisode()[5].episode;
  const std::string extra = R"("ExtraEpisodeItems":["Invest"])";
  // clang-format off
  const struct {
    std::string request;
    std::string expected;  // a text the answer must hold
  } kCases[] = {
      // The first "Group" and the first "Spell" count.
      {R"({"Group":"EM","Group":"XX","Spell":{"Episodes":[)" + em + "]}}", R"("TKB":")"},
      {R"({"Group":"XX","Group":"EM","Spell":{"Episodes":[)" + em + "]}}", kUnknownMethod},
      {R"({"Group":"EM","Spell":{"Id":"first","Episodes":[)" + em + R"(]},"Spell":{"Id":"second"}})", R"("Id":"first")"},
      // In a record the last text counts and lists concatenate, as do "Episodes" arrays.
      {SpellRequest("EM", {With(em, R"("Id":"2","Id":"3")")}), R"({"Id":"3")"},
      {SpellRequest("EM", {With(em, R"("Invest":["05"])")}, extra), R"("Invest":["01","05"])"},
      {R"({"Group":"EM","Spell":{"Episodes":[)" + em + R"(],"Episodes":[)" + With(em, R"("Id":"2")") + "]}}", R"({"Id":"2")"},
      {R"({"Group":"EM","Spell":{"Id":"a","Id":"b","Episodes":[)" + em + "]}}", R"("Id":"b")"},
  };
  // clang-format on
  for (const auto& test : kCases) {
    const std::string answer = Answer(test.request);
    EXPECT_NE(answer.find(test.expected), std::string::npos) << test.request << "\n" << answer;
  }
}

TEST_F(HostileInputTest, NumbersWhereStringsAreExpected) {
  const std::string em = EveryModeEpisode()[5].episode;
  // clang-format off
  const struct {
    std::string request;
    std::string expected;  // a text the answer must hold
  } kCases[] = {
      {R"({"Group":1,"Spell":{"Episodes":[]}})", "{}"},
      {R"({"Group":"EM","Spell":[1]})", "{}"},
      {R"({"Group":"EM","Spell":{"Episodes":{}}})", "{}"},
      {R"({"Group":"EM","Spell":{"Episodes":[1]}})", "{}"},
      {R"({"Group":"EM","Spell":{"Episodes":[[]]}})", "{}"},
      {R"({"Group":"EM","MaxErrors":{},"Spell":{"Id":7,"Episodes":[]}})", R"({"Success":true,"Episodes":[]})"},
      // A number is no item: the age is missing, the "Id" left out.
      {SpellRequest("EM", {R"({"Id":5,"Age":34,"AEPatGroup":"10","Invest":["01"],"Treat":["02"]})"}), R"({"Success":false,"Errors":[{"Field":"Age","Message":"is blank")"},
      {SpellRequest("EM", {With(em, R"("Invest":[1,"05",true,null,{},[]])")}, R"("ExtraEpisodeItems":[5,"Invest",null])"), R"("Invest":["01","05"])"},
      {SpellRequest("EM", {em}, R"("ExtraEpisodeItems":"Invest","ExtraSpellItems":{})"), R"({"Id":"1","Success":true,"TKB":")"},
      {SpellRequest("EM", {With(em, R"("Age":-1.5e300,"Age":true,"Age":null)")}), R"({"Id":"1","Success":true)"},
  };
  // clang-format on
  for (const auto& test : kCases) {
    const std::string answer = Answer(test.request);
    EXPECT_NE(answer.find(test.expected), std::string::npos) << test.request << "\n" << answer;
  }
}

// Every item a mode converts to a number, with each edge text: never an internal error, never a
// lost episode, whatever the mode makes of the value. "GateTriggerPos" comes here without a
// "GateTriggerField", as a stray item the steps overwrite or the rules never read; a position the
// rules do read is the case of SuppliedGatePositionTest below.
TEST_F(HostileInputTest, EdgeIntegersInEveryConvertedItem) {
  // clang-format off
  const struct {
    const char* group;
    std::vector<const char*> items;
  } kConverted[] = {
      {"APC", {"EpiDur", "CRITICALCAREDAYS", "REHABILITATIONDAYS", "SPCDAYS", "EpiDurValue", "Age", "GateTriggerPos"}},
      {"ACC", {"BCSD", "ACSD", "BRSD", "ARSD", "RSD", "NSD", "DSD", "LSD", "CCL2D", "CCL3D", "CC_Start_Date", "CC_Discharge_Date", "GateTriggerPos"}},
      {"PCC", {"CCDate", "DISDATE", "GateTriggerPos"}},
      {"NCC", {"Age_days", "GestLen", "CCDate", "DISDATE", "GateTriggerPos"}},
      {"NAC", {"Age", "GateTriggerPos"}},
      {"EM", {"Age", "GateTriggerPos"}},
      {"NRD", {"Age", "GateTriggerPos"}},
  };
  // clang-format on
  for (const auto& mode : kConverted) {
    std::string episode;
    for (const ModeEpisode& plain : EveryModeEpisode()) {
      if (std::string(plain.group) == mode.group) episode = plain.episode;
    }
    for (const char* item : mode.items) {
      for (const char* value : kEdgeIntegers) {
        const std::string member = std::string("\"") + item + "\":\"" + value + "\"";
        // Two episodes, so that the spell checks compare converted values too.
        const std::string request = SpellRequest(
            mode.group, {With(episode, member), With(episode, member + R"(,"Id":"2")")});
        const std::string answer = Answer(request);
        EXPECT_EQ(answer.find(kInternalError), std::string::npos) << request << "\n" << answer;
      }
    }
  }
}

// The values the modes compute from numbers at the edges, exactly.
TEST_F(HostileInputTest, ValuesComputedFromEdgeIntegers) {
  // clang-format off
  const struct {
    const char* group;
    std::vector<std::string> members;  // added to the plain episode, one episode each
    int episode;                       // the record read: an episode, or -1 for the spell
    const char* item;
    const char* expected;
  } kCases[] = {
      // The adjusted length of stay and the spell's sum are taken wide.
      {"APC", {R"("EpiDur":"2147483647")"}, 0, "EpiDur", "2147483647"},
      {"APC", {R"("EpiDur":"2147483647","CRITICALCAREDAYS":"-2147483648")"}, 0, "EpiDur", "4294967295"},
      {"APC", {R"("EpiDur":"-2147483648","SPCDAYS":"2147483647")"}, 0, "EpiDur", "0"},
      {"APC", {R"("EpiDur":"2147483647")", R"("EpiDur":"2147483647","Id":"2")"}, -1, "EpiDur", "4294967294"},
      // The critical care days count both ends; day counts summed past 32 bits do not wrap.
      {"ACC", {R"("CC_Discharge_Date":"49991231")"}, 0, "Calc_CC_Days", "1088788"},
      {"ACC", {R"("CC_Start_Date":"15830101","CC_Discharge_Date":"49991231")"}, 0, "Calc_CC_Days", "1248034"},
      {"ACC", {R"("CC_Start_Date":"15821231")"}, 0, "Calc_CC_Days", "-1"},
      {"ACC", {R"("CCL2D":"2147483647","CCL3D":"2147483647")"}, 0, "Flag", "F"},
      {"ACC", {R"("CCL2D":"-2147483648","CCL3D":"-2147483648","ARSD":"0","BRSD":"0")"}, 0, "Flag", "F"},
  };
  // clang-format on
  for (const auto& test : kCases) {
    std::string plain;
    for (const ModeEpisode& mode : EveryModeEpisode()) {
      if (std::string(mode.group) == test.group) plain = mode.episode;
    }
    std::vector<std::string> episodes;
    for (const std::string& members : test.members) episodes.push_back(With(plain, members));
    const std::string answer = Answer(SpellRequest(test.group, episodes));
    EXPECT_EQ(ItemOf(Response(answer), test.episode, test.item), test.expected)
        << test.group << " " << test.members.front() << "\n"
        << answer;
  }
}

// Lists of repeated codes are searched without trying every pair, yet answer as the plain
// search of every pair in order would, also when a rule reads the TKB found so far.
TEST(LongCodeListsTest, EmergencySearchAnswersAsThePlainSearch) {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("Age", "30")
      .Validation("AEPatGroup", "10")
      .Validation("Invest", std::vector<std::string>{"01", "02"})
      .Validation("Treat", std::vector<std::string>{"01", "02"})
      .List("TkbSoFar", "VB05Z", 1)
      .Rule("AfterVB05Z", "DataItemInList", "TKB", "1", "1", "", "TkbSoFar")
      .Trigger("EM", "Combination", "I 02+T 01", "Default", "VB05Z", "Default", "")
      .Trigger("EM", "Combination", "I 01+T 01", "AfterVB05Z", "VB01Z", "Default", "")
      .Trigger("EM", "Combination", "I 01+T 02", "AfterVB05Z", "VB03Z", "Default", "");
  Processor processor;
  ASSERT_TRUE(processor.Prepare(data.Write().c_str()));
  auto tkbOf = [&](const std::vector<std::string>& invest, const std::vector<std::string>& treat) {
    const std::string episode = JsonRecord()
                                    .Set("Id", "1")
                                    .Set("Age", "30")
                                    .Set("AEPatGroup", "10")
                                    .List("Invest", invest)
                                    .List("Treat", treat)
                                    .Object();
    std::string answer;
    EXPECT_EQ(CheckRequest(processor, SpellRequest("EM", {episode}), &answer), "");
    return Response(answer).EpisodeItem(0, "TKB");
  };
  // Only a pair tried after "I 02+T 01" gave VB05Z can give VB01Z or VB03Z.
  EXPECT_EQ(tkbOf({"01", "02"}, {"01", "02"}), "VB05Z");
  EXPECT_EQ(tkbOf({"01", "02", "01"}, {"01", "02"}), "VB01Z");
  EXPECT_EQ(tkbOf({"02", "01"}, {"02", "01"}), "VB03Z");
  const struct {
    std::vector<std::string> invest;
    std::vector<std::string> treat;
    const char* expected;
  } kLong[] = {
      {{"01", "02"}, {"01", "02"}, "VB05Z"},
      {{"01", "02", "01"}, {"01", "02"}, "VB01Z"},
      {{"01", "02", "01"}, {"02"}, kAbsent},
      {{"02", "01"}, {"02", "01"}, "VB03Z"},
      {{"02"}, {"02", "02", "01", "02", "01"}, "VB05Z"},
  };
  // The same lists, each code repeated in a run long enough to leave the plain search.
  for (const auto& test : kLong) {
    std::vector<std::string> invest, treat;
    for (const std::string& code : test.invest) invest.insert(invest.end(), 70, code);
    for (const std::string& code : test.treat) treat.insert(treat.end(), 70, code);
    const std::string expected = test.expected == std::string(kAbsent) ? "UZ01Z" : test.expected;
    EXPECT_EQ(tkbOf(invest, treat), expected) << invest.size() << "x" << treat.size();
  }
}

// A request may carry the working items through which the steps tell the rules where their
// trigger sits. Read as the rules read them, a position that is no 32-bit number fails the
// spell as an internal error (every episode still answered); any other one is only a position.
TEST(SuppliedGatePositionTest, EdgePositionsAreReadOrFailTheSpellWhole) {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("Age", "30")
      .Validation("AEPatGroup", "10")
      .Validation("Invest", std::vector<std::string>{"01", "02"})
      .Validation("Treat", "02")
      .List("Second", "02", 1)
      .Rule("NextIsSecond", "NextDataItemInList", "Invest", "1", "24", "", "Second")
      .Trigger("EM", "Combination", "I 01+T 02", "NextIsSecond", "VB01Z", "Default", "");
  Processor processor;
  ASSERT_TRUE(processor.Prepare(data.Write().c_str()));
  const struct {
    const char* position;
    const char* tkb;  // null: the spell fails as an internal error
  } kCases[] = {
      {"0", "VB01Z"},          {" +0x", "VB01Z"},        {"1", "UZ01Z"},
      {"2147483647", "UZ01Z"}, {"-1", "UZ01Z"},          {"-2147483648", "UZ01Z"},
      {"2147483648", nullptr}, {"-2147483649", nullptr}, {"99999999999999999999", nullptr},
      {"", nullptr},           {"x1", nullptr},
  };
  for (const auto& test : kCases) {
    const std::string episode =
        R"({"Id":"1","Age":"30","AEPatGroup":"10","Invest":["01","02"],"Treat":["02"],)"
        R"("GateTriggerField":"Invest","GateTriggerPos":")" +
        std::string(test.position) + "\"}";
    std::string answer;
    EXPECT_EQ(CheckRequest(processor, SpellRequest("EM", {episode, episode}), &answer), "");
    if (test.tkb == nullptr) {
      EXPECT_NE(answer.find(kInternalError), std::string::npos) << test.position << answer;
    } else {
      EXPECT_EQ(Response(answer).EpisodeItem(1, "TKB"), test.tkb) << test.position << answer;
    }
  }
}

}  // namespace
}  // namespace tkb
