// The explanation of CS_ProcessExplained over a small hand-built data set, where the path of
// every request is known: the searches rendered as short texts ("Core1/ICD D100 found: Child-
// Default+[HasCC+] -> DD10A"), the deciding rule's element, the TKB choice, the reasons for
// "UZ01Z", the spell's reporting episode; then the protocol (count and cut, bounds) and the
// sample requests of every mode.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testing/plugin_client.h"
#include "testing/test_data_set.h"
#include "tkbgroup/explain.h"
#include "tkbgroup/plugin.h"

namespace tkb {
namespace {

using Texts = std::vector<std::string>;
using rapidjson::Value;

// Diagnoses: D100 (DiagHier 10) has a group for children (gate "Child", ages 0-5) before the
// default group, whose entries are "HasCC" (a secondary in "CCList": E119) then "Default";
// D200 (DiagHier 20) groups plainly, DU01 gives the error UZ01, U100 proposes a chapter "U"
// group, A100 has no trigger, and R69X is not a valid code. Procedure P100 groups to PP10A;
// C100 combines into P100.
// The other modes have one trigger each.
TestDataSet ExplainData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("ICD", Texts{"D100", "D200", "DU01", "U100", "A100", "E119"})
      .List("CCList", "E119", 1)
      .List("ChildAges", "5", 1)
      .List("DiagHier", "D100", 10)
      .List("DiagHier", "D200", 20)
      .List("ProcHier", "P100", 1)
      .List("PCCHier", "10", 1)
      .List("NCCHier", "10", 1)
      .Rule("HasCC", "DataItemInList", "Diagnosis", "2", "24", "", "CCList")
      .Rule("Child", "DataItemInList", "Age", "1", "1", "", "ChildAges")
      .Trigger("Core1", "ICD", "D100", "Default", "DC10A", "Child", "")
      .Trigger("Core1", "ICD", "D100", "HasCC", "DD10A", "Default", "")
      .Trigger("Core1", "ICD", "D100", "Default", "DD10B", "Default", "")
      .Trigger("Core1", "ICD", "D200", "Default", "DD20A", "Default", "")
      .Trigger("Core1", "ICD", "DU01", "Default", "UZ01Z", "Default", "UZ01")
      .Trigger("Core1", "ICD", "U100", "Default", "UZ99Z", "Default", "")
      .Trigger("Core1", "OPCS", "P100", "Default", "PP10A", "Default", "")
      .Combination("C100", "Default", "P100")
      .Trigger("ACC1", "ACC_CCUF", "01", "Default", "XC01Z", "Default", "")
      .Trigger("PCC1", "CCAC", "10", "Default", "XA10Z", "Default", "")
      .Trigger("NCC1", "CCAC", "10", "Default", "XB10Z", "Default", "")
      .Trigger("EM", "Combination", "I 01+T 01", "Default", "VB05Z", "Default", "")
      .Trigger("Renal", "RenalMod", "HD", "Default", "LD02A", "Default", "");
  return data;
}

struct Explained {
  std::string response;
  std::string text;
  uint32_t count = 0;
  rapidjson::Document document;
};

void Explain(const std::string& request, Explained* out, uint32_t explanationSize = 1 << 22) {
  std::vector<char> response(1 << 20);
  std::vector<char> explanation(explanationSize);
  const uint32_t count =
      CS_ProcessExplained(nullptr, request.c_str(), response.data(), response.size(),
                          explanation.empty() ? nullptr : explanation.data(),
                          static_cast<uint32_t>(explanation.size()), &out->count);
  out->response.assign(response.data(), count == 0 ? 0 : count - 1);
  out->text.assign(explanation.data(), strnlen(explanation.data(), explanation.size()));
  out->document.Parse(out->text.c_str());
}

std::string Text(const Value& value) {
  if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
  if (value.IsNull()) return "null";
  if (value.IsInt64()) return std::to_string(value.GetInt64());
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  if (value.IsArray()) {
    std::string out = "[";
    for (const Value& element : value.GetArray())
      out += (out.size() > 1 ? "," : "") + Text(element);
    return out + "]";
  }
  return "<object>";
}

// "Function Item List first-last +|- @Position=Value" (or "sum=S").
std::string RuleText(const Value& rule) {
  std::string out = Text(rule["Function"]) + " " + Text(rule["Item"]) + " " + Text(rule["List"]) +
                    " " + Text(rule["Range"][0]) + "-" + Text(rule["Range"][1]) +
                    (rule["Outcome"].GetBool() ? " +" : " -");
  const Value& element = rule["Element"];
  if (element.IsObject() && element.HasMember("Sum")) out += " sum=" + Text(element["Sum"]);
  if (element.IsObject() && element.HasMember("Position")) {
    out += " @" + Text(element["Position"]) + "=" + Text(element["Value"]);
  }
  return out;
}

// "Key/Item Value found|missing: Gate+|-[Entry+|- ...] ... -> Result|none".
std::string SearchText(const Value& search) {
  std::string out = search["Table"].IsNull()
                        ? std::string("?")
                        : Text(search["Table"]["Key"]) + "/" + Text(search["Table"]["Item"]);
  out += " " + Text(search["Value"]) + (search["Found"].GetBool() ? " found:" : " missing:");
  for (const Value& group : search["Groups"].GetArray()) {
    out += " " + Text(group["Gate"]) + (group["Outcome"].GetBool() ? "+" : "-");
    if (!group.HasMember("Entries")) continue;
    out += "[";
    bool first = true;
    for (const Value& entry : group["Entries"].GetArray()) {
      out += (first ? "" : " ") + Text(entry["List"]) + (entry["Outcome"].GetBool() ? "+" : "-");
      first = false;
    }
    out += "]";
  }
  out +=
      " -> " + (search["Match"].IsNull() ? std::string("none") : Text(search["Match"]["Result"]));
  return out;
}

const Value* FindStep(const Value& record, const char* name) {
  for (const Value& step : record["Steps"].GetArray()) {
    if (Text(step["Step"]) == name) return &step;
  }
  return nullptr;
}

// The searches of the step `name` of `record`, rendered.
Texts Searches(const Value& record, const char* name) {
  const Value* step = FindStep(record, name);
  if (step == nullptr) return {"<no step " + std::string(name) + ">"};
  Texts out;
  for (const Value& search : (*step)["Searches"].GetArray()) out.push_back(SearchText(search));
  return out;
}

Texts Strings(const Value& array) {
  Texts out;
  for (const Value& element : array.GetArray()) out.push_back(Text(element));
  return out;
}

class ExplanationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { prepared_ = ExplainData().Prepare(); }
  void SetUp() override { ASSERT_TRUE(prepared_); }

  // An admitted care request of episodes given as their members' JSON.
  static std::string Apc(const Texts& episodes) {
    std::string out = R"({"Group":"APC","Spell":{"Id":"S1","Episodes":[)";
    for (size_t i = 0; i < episodes.size(); ++i) out += (i ? ",{" : "{") + episodes[i] + "}";
    return out + "]}}";
  }
  static std::string Episode(const std::string& id, const std::string& diagnoses,
                             const std::string& more = "") {
    return R"("Id":")" + id +
           R"(","PROCODET":"RX1","Age":"40","SEX":"1","CLASSPAT":"1","ADMISORC":"19","ADMIMETH":"11",)"
           R"("DISDEST":"19","DISMETH":"1","MAINSPEF":"100","TRETSPEF":"100","EpiDur":"5",)"
           R"("Diagnosis":)" +
           diagnoses + more;
  }

  const Value& Record(const Explained& explained, size_t index) {
    return explained.document["Records"][static_cast<rapidjson::SizeType>(index)];
  }

 private:
  inline static bool prepared_ = false;
};

TEST_F(ExplanationTest, NamesEachGroupAndEntryTriedAndTheDecidingElement) {
  const struct {
    const char* name;
    std::string diagnoses;
    std::string age;
    const char* search;
    const char* decidingRule;
  } cases[] = {
      {"the child gate fails, the default group's CC entry holds", R"(["D100","A100","E119"])",
       "40", "Core1/ICD D100 found: Child- Default+[HasCC+] -> DD10A",
       "DataItemInList Diagnosis CCList 2-24 + @3=E119"},
      {"the CC entry is skipped for its rule", R"(["D100","A100"])", "40",
       "Core1/ICD D100 found: Child- Default+[HasCC- Default+] -> DD10B", "True  null 1-1 +"},
      {"the child gate holds", R"(["D100"])", "5",
       "Core1/ICD D100 found: Child+[Default+] -> DC10A", "True  null 1-1 +"},
      {"a code without triggers", R"(["A100"])", "40", "Core1/ICD A100 missing: -> none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Explained explained;
    std::string episode = Episode("1", c.diagnoses);
    episode.replace(episode.find("\"40\""), 4, "\"" + c.age + "\"");
    Explain(Apc({episode}), &explained);
    ASSERT_TRUE(explained.document.IsObject()) << explained.text;
    const Value& record = Record(explained, 0);
    EXPECT_EQ(Searches(record, "Diagnosis"), Texts{c.search});
    const Value* step = FindStep(record, "Diagnosis");
    ASSERT_NE(step, nullptr);
    const Value& search = (*step)["Searches"][0];
    std::string deciding;
    for (const Value& group : search["Groups"].GetArray()) {
      if (!group.HasMember("Entries")) continue;
      for (const Value& entry : group["Entries"].GetArray()) {
        if (entry["Outcome"].GetBool()) deciding = RuleText(entry["Rules"][0]);
      }
    }
    EXPECT_EQ(deciding, c.decidingRule);
    if (std::string(c.name).find("gate fails") != std::string::npos) {
      EXPECT_EQ(RuleText(search["Groups"][0]["Rules"][0]),
                "DataItemInList Age ChildAges 1-1 - @0=40");
    }
  }
}

TEST_F(ExplanationTest, TheChoiceNamesTheCandidatesAndWhatWasTaken) {
  Explained explained;
  Explain(Apc({Episode("1", R"(["D100"])", R"(,"Procedure":["P100"])")}), &explained);
  const Value& choice = Record(explained, 0)["Choice"];
  Texts candidates;
  for (const Value& candidate : choice["Candidates"].GetArray()) {
    candidates.push_back(Text(candidate["Item"]) + "=" + Text(candidate["Value"]) + "/" +
                         Text(candidate["Flag"]));
  }
  EXPECT_EQ(candidates, (Texts{"ProcTKB=PP10A/P", "DiagTKB=DD10B/D"}));
  EXPECT_EQ(Text(choice["Taken"]), "ProcTKB");
  EXPECT_EQ(Text(choice["TKB"]) + "/" + Text(choice["Flag"]), "PP10A/P");
  const Value* procedure = FindStep(Record(explained, 0), "Procedure");
  ASSERT_NE(procedure, nullptr);
  Texts wrote;
  for (const Value& change : (*procedure)["Wrote"].GetArray()) {
    wrote.push_back(Text(change["Item"]) + ":" + Text(change["Before"]) + ">" +
                    Text(change["After"]));
  }
  EXPECT_EQ(wrote, (Texts{"DGVP:null>P100", "GateTriggerField:Diagnosis>Procedure",
                          "ProcTKB:null>PP10A"}));
}

// A step's writes are its record's items compared before and after it: here the combination
// logic replacing a code, with the rule list it evaluated.
TEST_F(ExplanationTest, TheCombinationStepShowsTheCodeItReplaced) {
  Explained explained;
  Explain(Apc({Episode("1", R"(["D100"])", R"(,"Procedure":["C100"])")}), &explained);
  const Value* step = FindStep(Record(explained, 0), "Combinations");
  ASSERT_NE(step, nullptr);
  Texts wrote;
  for (const Value& change : (*step)["Wrote"].GetArray()) {
    wrote.push_back(Text(change["Item"]) + ":" + Text(change["Before"]) + ">" +
                    Text(change["After"]));
  }
  EXPECT_EQ(wrote, (Texts{"Procedure:[C100]>[P100]", "GateTriggerField:null>Procedure",
                          "GateTriggerPos:null>0"}));
  ASSERT_EQ((*step)["Evaluations"].Size(), 1u);
  EXPECT_EQ(
      Text((*step)["Evaluations"][0]["List"]) + " " + Text((*step)["Evaluations"][0]["Outcome"]),
      "Default true");
  EXPECT_EQ(Text(Record(explained, 0)["Choice"]["Taken"]), "ProcTKB");
}

TEST_F(ExplanationTest, EachReasonForUngroupableIsNamed) {
  const struct {
    const char* name;
    std::string diagnoses;
    Texts checks;
    Texts episodeReasons;
    Texts spellReasons;
  } cases[] = {
      {"an invalid primary diagnosis",
       R"(["R69X"])",
       {"Diagnosis ICD R69X 0 invalid"},
       {"Diagnosis \"R69X\": is invalid", "the TKB is UZ01Z: errors"},
       {"episode 1 did not group", "episode 1 reports the spell, and its TKB is UZ01Z",
        "the TKB is UZ01Z"}},
      {"a blank primary diagnosis",
       R"([""])",
       {},
       {"Diagnosis: is blank", "the TKB is UZ01Z: errors"},
       {"episode 1 did not group", "episode 1 reports the spell, and its TKB is UZ01Z",
        "the TKB is UZ01Z"}},
      {"a diagnosis whose entry is an error",
       R"(["DU01"])",
       {},
       {"Diagnosis \"DU01\": UZ01 - Invalid Primary Diagnosis", "the TKB is UZ01Z: errors"},
       {"episode 1 did not group", "episode 1 reports the spell, and its TKB is UZ01Z",
        "the TKB is UZ01Z"}},
      {"a chapter U candidate",
       R"(["U100"])",
       {},
       {"the TKB is UZ01Z: chapter U candidate"},
       {"episode 1 reports the spell, and its TKB is UZ01Z"}},
      {"no candidate",
       R"(["A100"])",
       {},
       {"the TKB is UZ01Z: no candidate"},
       {"episode 1 reports the spell, and its TKB is UZ01Z"}},
      {"grouped", R"(["D200"])", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Explained explained;
    Explain(Apc({Episode("1", c.diagnoses)}), &explained);
    ASSERT_TRUE(explained.document.IsObject()) << explained.text;
    Texts checks;
    for (const Value& check : Record(explained, 0)["Checks"].GetArray()) {
      checks.push_back(Text(check["Item"]) + " " + Text(check["List"]) + " " +
                       Text(check["Value"]) + " " + Text(check["Position"]) + " " +
                       Text(check["Outcome"]));
    }
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(Strings(Record(explained, 0)["Reasons"]), c.episodeReasons);
    EXPECT_EQ(Strings(Record(explained, 1)["Reasons"]), c.spellReasons);
  }
}

TEST_F(ExplanationTest, ASpellOfTwoEpisodesSaysHowItsReportingEpisodeWasChosen) {
  Explained explained;
  Explain(Apc({Episode("1", R"(["D100"])"), Episode("2", R"(["D200","E119"])")}), &explained);
  ASSERT_EQ(explained.document["Records"].Size(), 3u);
  EXPECT_EQ(Text(Record(explained, 0)["Record"]) + Text(Record(explained, 0)["Episode"]),
            "episode1");
  const Value& spell = Record(explained, 2);
  EXPECT_EQ(Text(spell["Record"]), "spell");
  const Value& reporting = spell["Reporting"];
  EXPECT_EQ(Text(reporting["Episode"]) + " " + Text(reporting["By"]), "2 diagnosis");
  Texts compared;
  for (const Value& diagnosis : reporting["Diagnoses"].GetArray()) {
    compared.push_back(Text(diagnosis["Episode"]) + ":" + Text(diagnosis["Code"]) + "=" +
                       Text(diagnosis["Rank"]));
  }
  EXPECT_EQ(compared, (Texts{"1:D100=10", "2:D200=20"}));
  EXPECT_EQ(Text(spell["Merged"]["Diagnosis"]), "[D200,E119,D100]");
  EXPECT_EQ(Searches(spell, "Diagnosis"),
            Texts{"Core1/ICD D200 found: Default+[Default+] -> DD20A"});
  EXPECT_EQ(Text(spell["Success"]), "true");

  Explained failed;
  Explain(Apc({Episode("1", R"(["D100"])"), Episode("2", R"(["R69X"])")}), &failed);
  EXPECT_EQ(Strings(Record(failed, 2)["Reasons"]),
            (Texts{"episode 2 did not group", "the TKB is UZ01Z"}));
}

TEST_F(ExplanationTest, EveryModeExplainsItsDecidingSearch) {
  const struct {
    const char* mode;
    std::string episode;
    const char* step;
    const char* search;
  } cases[] = {
      {"ACC",
       R"("Id":"1","ACC_CCUF":"01","CC_Start_Date":"20200101","CC_Discharge_Date":"20200102")",
       "UnitFunction", "ACC1/ACC_CCUF 01 found: Default+[Default+] -> XC01Z"},
      {"PCC", R"("Id":"1","CCDate":"20200101","DISDATE":"20200102","CCAC":["10"])", "DominantCode",
       "PCC1/CCAC 10 found: Default+[Default+] -> XA10Z"},
      {"NCC", R"("Id":"1","CCDate":"20200101","DISDATE":"20200102","CCAC":["10"])", "DominantCode",
       "NCC1/CCAC 10 found: Default+[Default+] -> XB10Z"},
      {"EM", R"("Id":"1","Age":"30","Invest":["01"],"Treat":["01"])", "Combinations",
       "EM/Combination I 01+T 01 found: Default+[Default+] -> VB05Z"},
      {"NAC", R"("Id":"1","Age":"30","Procedure":["P100"])", "Procedure",
       "Core1/OPCS P100 found: Default+[Default+] -> PP10A"},
      {"NRD", R"("Id":"1","RenalMod":"HD")", "Modality",
       "Renal/RenalMod HD found: Default+[Default+] -> LD02A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string request = std::string(R"({"Group":")") + c.mode +
                                R"(","Spell":{"Id":"S1","Episodes":[{)" + c.episode + "}]}}";
    Explained explained;
    Explain(request, &explained);
    ASSERT_TRUE(explained.document.IsObject()) << explained.text;
    EXPECT_EQ(Text(explained.document["Mode"]), c.mode);
    const Texts searches = Searches(Record(explained, 0), c.step);
    EXPECT_NE(std::find(searches.begin(), searches.end(), c.search), searches.end())
        << ::testing::PrintToString(searches);
    EXPECT_EQ(explained.response, Group(request));
  }
}

TEST_F(ExplanationTest, TheExplanationIsCountedAndCutLikeAResponse) {
  const std::string request = Apc({Episode("1", R"(["D100"])")});
  Explained whole;
  Explain(request, &whole);
  ASSERT_TRUE(whole.document.IsObject());
  EXPECT_EQ(whole.count, whole.text.size() + 1);

  for (uint32_t size : {1u, 2u, 100u, static_cast<uint32_t>(whole.text.size())}) {
    SCOPED_TRACE(size);
    Explained cut;
    Explain(request, &cut, size);
    EXPECT_EQ(cut.count, whole.text.size());
    EXPECT_EQ(cut.text, whole.text.substr(0, size - 1));
    EXPECT_EQ(cut.response, whole.response);
  }
  // No buffer at all still counts; no count pointer is allowed.
  std::vector<char> response(1 << 16);
  uint32_t count = 0;
  EXPECT_EQ(CS_ProcessExplained(nullptr, request.c_str(), response.data(), response.size(), nullptr,
                                0, &count),
            whole.response.size() + 1);
  EXPECT_EQ(count, whole.text.size());
  EXPECT_EQ(CS_ProcessExplained(nullptr, request.c_str(), response.data(), response.size(), nullptr,
                                0, nullptr),
            whole.response.size() + 1);
  // A response buffer CS_Process refuses groups nothing.
  count = 7;
  EXPECT_EQ(CS_ProcessExplained(nullptr, request.c_str(), response.data(), 255, nullptr, 0, &count),
            0u);
  EXPECT_EQ(count, 0u);
  Explained unreadable;
  Explain("{not json", &unreadable);
  EXPECT_EQ(unreadable.response, "{}");
  EXPECT_EQ(unreadable.text, R"({"Records":[]})");
}

TEST_F(ExplanationTest, AHugeRequestGivesABoundedExplanation) {
  // Thousands of distinct procedures, each looked up in every unbundled table and checked; the
  // same code thousands of times, whose repeated searches are counted rather than repeated.
  std::string distinct = "[", repeated = "[";
  for (int i = 0; i < 20000; ++i) {
    distinct += (i ? ",\"Q" : "\"Q") + std::to_string(i) + "\"";
    repeated += i ? ",\"P100\"" : "\"P100\"";
  }
  distinct += "]";
  repeated += "]";
  for (bool repeats : {false, true}) {
    const std::string& procedures = repeats ? repeated : distinct;
    Explained explained;
    Explain(Apc({Episode("1", R"(["D100"])", R"(,"Procedure":)" + procedures)}), &explained,
            1 << 26);
    ASSERT_TRUE(explained.document.IsObject()) << explained.text.substr(0, 300);
    EXPECT_LT(explained.count, 16u << 20);
    const Value& omitted = explained.document["Omitted"];
    if (!repeats) {
      EXPECT_GT(omitted["Searches"].GetInt64(), 0);
    } else {
      EXPECT_EQ(omitted["Searches"].GetInt64(), 0);
      const Value* unbundled = FindStep(Record(explained, 0), "Unbundled");
      ASSERT_NE(unbundled, nullptr);
      ASSERT_GT((*unbundled)["Searches"].Size(), 0u);
      EXPECT_GT((*unbundled)["Searches"][0]["Times"].GetInt64(), 1000);
    }
  }
}

// Every sample request of every mode: the same response as CS_Process, a document that parses,
// and one record per episode and one for the spell.
TEST(SampleExplanationTest, EverySampleRequestIsExplained) {
  ASSERT_TRUE(CS_SetDataKey(DefaultTestKey().c_str()) && CS_Prepare(TKB_SAMPLE_DATA_DIR));
  for (const char* file : {"apc", "acc", "pcc", "ncc", "nac", "em", "nrd"}) {
    std::ifstream in(std::string(TKB_SOURCE_DIR "data/sample/requests/") + file + ".jsonl");
    size_t line = 0;
    for (std::string request; std::getline(in, request);) {
      SCOPED_TRACE(std::string(file) + " line " + std::to_string(++line));
      Explained explained;
      Explain(request, &explained);
      EXPECT_EQ(explained.response, Group(request));
      ASSERT_TRUE(explained.document.IsObject()) << explained.text.substr(0, 300);
      rapidjson::Document parsed;
      parsed.Parse(request.c_str());
      if (parsed.HasParseError() || !parsed.HasMember("Spell")) continue;
      const Value& spell = parsed["Spell"];
      const size_t episodes =
          spell.HasMember("Episodes") && spell["Episodes"].IsArray() ? spell["Episodes"].Size() : 0;
      EXPECT_EQ(explained.document["Records"].Size(), episodes + 1);
    }
    EXPECT_GT(line, 0u) << file;
  }
}

}  // namespace
}  // namespace tkb
