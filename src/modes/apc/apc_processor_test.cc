#include "modes/apc/apc_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/apc_fixture.h"
#include "testing/plugin_client.h"
#include "testing/response_reader.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using apc_test::ApcData;
using apc_test::ApcRequest;
using apc_test::BaseEpisode;
using apc_test::BaseSpell;

// ---------------------------------------------------------------------------------------------
// The processor on its own: initialisation and grouping without (full) reference data.

// Every name the mode looks up at initialisation, one row each, in the order they are looked up.
// The name `omitted` ("list:<name>" or "<key>/<item>") is left out.
TestDataSet ApcNamesExcept(const std::string& omitted) {
  TestDataSet data;
  data.List("Nothing", "none", 1)
      .Rule("Always", "True", "SEX", "1", "1", "0", "Nothing")
      .Rule("Never", "DataItemInList", "SEX", "1", "1", "0", "Nothing");
  for (const char* list : {"Approach", "Site", "ProcHier", "MTPH", "DiagHier", "PNCO"}) {
    if (omitted != std::string("list:") + list) data.List(list, "none", 1);
  }
  const char* tables[][2] = {
      {"Uassess", "OPCS"},  {"UChem1", "OPCS"},    {"UChem2", "OPCS"},   {"UDrugs", "OPCS"},
      {"URad", "OPCS"},     {"URadiot1", "OPCS"},  {"URadiot2", "OPCS"}, {"Urehab", "OPCS"},
      {"URenal", "OPCS"},   {"USPC1", "TRETSPEF"}, {"USPC3", "SPC"},     {"Core7", "Default"},
      {"Core3", "TKB6"},    {"Core4", "ICD"},      {"Core4", "OPCS"},    {"Core1", "OPCS"},
      {"Core5", "Default"}, {"Core1", "ICD"},      {"PBC1", "ICD"},      {"ABP1", "TKB7"},
  };
  for (const auto& [key, item] : tables) {
    if (omitted == std::string(key) + "/" + item) continue;
    // The fixed triggers live under the value "0" and never apply; the others live under a code
    // no record holds.
    const bool fixed = std::string(item) == "Default";
    data.Trigger(key, item, fixed ? "0" : "none", fixed ? "Never" : "Always", "XX01Z", "Always",
                 "");
  }
  return data;
}

// Adds an episode that groups to DD10A under the fixture data.
void AddEpisode(Spell* spell, const char* id) {
  Episode& episode = spell->episodes.emplace_back();
  episode.SetField("Id", id);
  episode.SetField("PROCODET", "RX1");
  episode.SetField("SEX", "1");
  episode.ArrayField("Diagnosis") = {"D100"};
}

TEST(ApcProcessorInitialiseTest, FailsWhenAnyNameItNeedsIsMissing) {
  const std::vector<std::string> omitted = {
      "list:Approach",  "list:Site",     "list:ProcHier", "list:MTPH",   "list:DiagHier",
      "list:PNCO",      "Uassess/OPCS",  "UChem1/OPCS",   "UChem2/OPCS", "UDrugs/OPCS",
      "URad/OPCS",      "URadiot1/OPCS", "URadiot2/OPCS", "Urehab/OPCS", "URenal/OPCS",
      "USPC1/TRETSPEF", "USPC3/SPC",     "Core7/Default", "Core3/TKB6",  "Core4/ICD",
      "Core4/OPCS",     "Core1/OPCS",    "Core5/Default", "Core1/ICD",   "PBC1/ICD",
      "ABP1/TKB7",
  };
  {
    ReferenceDataStore store;
    TestDataSet data = ApcNamesExcept("");
    ASSERT_TRUE(data.LoadInto(&store));
    APCProcessor processor;
    EXPECT_TRUE(processor.Initialise(store));
  }
  for (const std::string& name : omitted) {
    SCOPED_TRACE(name);
    ReferenceDataStore store;
    TestDataSet data = ApcNamesExcept(name);
    ASSERT_TRUE(data.LoadInto(&store));
    APCProcessor processor;
    EXPECT_FALSE(processor.Initialise(store));
    // A failed initialisation still groups safely: nothing crashes and the episode is answered
    // (its code has no trigger in this data, so it is ungrouped either way; the tests of
    // processing before and after a failed initialisation show what the failure itself does).
    Spell spell;
    AddEpisode(&spell, "1");
    EXPECT_TRUE(processor.Process(spell));
    EXPECT_EQ(spell.episodes[0].FieldOrEmpty("TKB"), "UZ01Z");
  }
}

TEST(ApcProcessorInitialiseTest, RepeatedInitialiseSetsTheFieldListsAfresh) {
  ReferenceDataStore store;
  TestDataSet data = ApcNamesExcept("");
  ASSERT_TRUE(data.LoadInto(&store));
  APCProcessor processor;
  ASSERT_TRUE(processor.Initialise(store));
  ASSERT_TRUE(processor.Initialise(store));
  EXPECT_EQ(*processor.OutputSpellFields(),
            FieldList({"TKB", "GroupingMethodFlag", "DGVP", "PDiag", "SDiag", "EpiCount", "EpiDur",
                       "CRITICALCAREDAYS", "PBC", "UnbundledTKB", "SpellSSC", "BP"}));
  EXPECT_EQ(*processor.OutputEpisodeFields(),
            FieldList({"TKB", "GroupingMethodFlag", "DGVP", "PBC", "EpiDur", "SpellReportFlag",
                       "UnbundledTKB", "SSC"}));
  EXPECT_TRUE(processor.InputSpellFields()->empty());
  EXPECT_EQ(processor.InputEpisodeFields()->size(), 17u);
}

// A preparation that fails part-way must not leave the later steps pointing into the store as it
// was before the reload (AddressSanitizer reports such a use).
TEST(ApcProcessorInitialiseTest, FailedReinitialiseLeavesNoReferenceIntoTheOldStore) {
  ReferenceDataStore store;
  TestDataSet full = ApcData();
  ASSERT_TRUE(full.LoadInto(&store));
  APCProcessor processor;
  ASSERT_TRUE(processor.Initialise(store));
  {
    Spell spell;
    AddEpisode(&spell, "1");
    processor.Process(spell);
    EXPECT_EQ(spell.episodes[0].FieldOrEmpty("TKB"), "DD10A");
  }

  TestDataSet withoutTrauma = ApcNamesExcept("Core4/ICD");
  ASSERT_TRUE(withoutTrauma.LoadInto(&store));
  EXPECT_FALSE(processor.Initialise(store));
  Spell spell;
  AddEpisode(&spell, "1");
  AddEpisode(&spell, "2");
  EXPECT_TRUE(processor.Process(spell));
  EXPECT_EQ(spell.episodes[0].FieldOrEmpty("TKB"), "UZ01Z");
  EXPECT_EQ(spell.FieldOrEmpty("TKB"), "UZ01Z");
  EXPECT_EQ(spell.FieldOrEmpty("PBC"), "PBC02U1");
}

TEST(ApcProcessorInitialiseTest, ProcessBeforeInitialiseUngroupsEverything) {
  APCProcessor processor;
  Spell spell;
  AddEpisode(&spell, "1");
  EXPECT_TRUE(processor.Process(spell));
  EXPECT_FALSE(spell.episodes[0].success);
  EXPECT_EQ(spell.episodes[0].FieldOrEmpty("TKB"), "UZ01Z");
  EXPECT_EQ(spell.episodes[0].FieldOrEmpty("GroupingMethodFlag"), "U");
  EXPECT_FALSE(spell.success);

  Spell empty;
  EXPECT_TRUE(processor.Process(empty));
  EXPECT_EQ(empty.FieldOrEmpty("TKB"), "UZ01Z");
  EXPECT_FALSE(empty.success);
}

// ---------------------------------------------------------------------------------------------
// Episodes end to end, through the plug-in.

class ApcEpisodeTest : public apc_test::PreparedApcTest {
 protected:
  // Groups a one-episode spell.
  static Response GroupOne(const JsonRecord& episode,
                           const std::vector<std::string>& extraEpisodeItems = {}) {
    return Response(Group(ApcRequest(BaseSpell(), {episode}, {}, extraEpisodeItems)));
  }
};

TEST_F(ApcEpisodeTest, AdjustsTheLengthByTheDaysOutsideIt) {
  struct Case {
    const char* name;
    Changes changes;
    const char* epiDur;
    const char* epiDurValue;
    const char* epiDurArray;
    const char* reportingEpiDur;
    const char* spcDays;
  };
  // clang-format off
  const Case cases[] = {
      {"critical care and rehabilitation days", {{"EpiDur", "10"}, {"CRITICALCAREDAYS", "3"}, {"REHABILITATIONDAYS", "2"}}, "5", "10", "[5,3,2,0]", "5", ""},
      {"negative length, ordinary admission", {{"EpiDur", "2"}, {"CRITICALCAREDAYS", "5"}}, "0", "2", "[0,5,,0]", "1", ""},
      {"negative length, day case", {{"EpiDur", "2"}, {"CRITICALCAREDAYS", "5"}, {"CLASSPAT", "2"}}, "0", "2", "[0,5,,0]", "0", ""},
      {"negative length, no patient classification", {{"EpiDur", "2"}, {"CRITICALCAREDAYS", "5"}, {"CLASSPAT", nullptr}}, "0", "2", "[0,5,,0]", "0", ""},
      {"length not a number", {{"EpiDur", "abc"}}, "0", "abc", "[0,,,0]", "1", ""},
      {"SPC days", {{"EpiDur", "10"}, {"SPCDAYS", "4"}}, "6", "10", "[6,,,4]", "6", "4"},
      {"lenient reading", {{"EpiDur", " +7 days"}}, "7", " +7 days", "[7,,,0]", "7", ""},
      {"negative day count", {{"EpiDur", "5"}, {"CRITICALCAREDAYS", "-3"}}, "8", "5", "[8,-3,,0]", "8", ""},
      {"extreme day counts", {{"EpiDur", "2147483647"}, {"CRITICALCAREDAYS", "-2147483648"}, {"REHABILITATIONDAYS", "-2147483648"}, {"SPCDAYS", "-2147483648"}}, "8589934591", "2147483647", "[8589934591,-2147483648,-2147483648,-2147483648]", "8589934591", "-2147483648"},
      {"length beyond 32 bits", {{"EpiDur", "99999999999"}}, "2147483647", "99999999999", "[2147483647,,,0]", "2147483647", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupOne(Changed(BaseEpisode("1", {"D100"}), c.changes),
                                 {"EpiDurValue", "EpiDurArray", "ReportingEpiDur", "SPCDAYS"});
    ASSERT_TRUE(response.parsed());
    EXPECT_EQ(response.EpisodeItem(0, "EpiDur"), c.epiDur);
    EXPECT_EQ(response.EpisodeItem(0, "EpiDurValue"), c.epiDurValue);
    EXPECT_EQ(response.EpisodeItem(0, "EpiDurArray"), c.epiDurArray);
    EXPECT_EQ(response.EpisodeItem(0, "ReportingEpiDur"), c.reportingEpiDur);
    EXPECT_EQ(response.EpisodeItem(0, "SPCDAYS"), c.spcDays);
    EXPECT_TRUE(response.EpisodeSuccess(0));
  }
}

TEST_F(ApcEpisodeTest, ChoosesTheFirstCandidateUnlessOneIsOfChapterU) {
  struct Case {
    const char* name;
    std::vector<std::string> diagnoses;
    std::vector<std::string> procedures;
    const char* tkb;
    const char* flag;
  };
  const Case cases[] = {
      {"trauma over procedure", {"T100"}, {"P100"}, "TT10A", "M"},
      {"trauma over burns", {"T100", "B100"}, {"P100"}, "TT10A", "M"},
      {"burns over diagnosis", {"D100", "B100"}, {}, "BB10A", "B"},
      {"burns over procedure and exception", {"D100", "B100", "X100"}, {"P100"}, "BB10A", "B"},
      {"procedure over exception", {"D100", "X100"}, {"P100"}, "PP10A", "P"},
      {"procedure over diagnosis", {"D100"}, {"P100"}, "PP10A", "P"},
      {"exception over diagnosis", {"D100", "X100"}, {}, "EE10A", "G"},
      {"diagnosis alone", {"D100"}, {}, "DD10A", "D"},
      {"procedure of chapter U", {"T100"}, {"PU00"}, "UZ01Z", "U"},
      {"trauma of chapter U", {"TU00"}, {"P100"}, "UZ01Z", "U"},
      {"no candidate", {"Z999"}, {}, "UZ01Z", "U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupOne(BaseEpisode("1", c.diagnoses, c.procedures));
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), c.tkb);
    EXPECT_EQ(response.EpisodeItem(0, "GroupingMethodFlag"), c.flag);
    // A chapter "U" candidate or no candidate ungroups the episode without an error.
    EXPECT_TRUE(response.EpisodeSuccess(0));
    EXPECT_TRUE(response.EpisodeErrors(0).empty());
  }
}

TEST_F(ApcEpisodeTest, AnErrorMakesTheEpisodeUngroupable) {
  struct Case {
    const char* name;
    Changes changes;
    std::vector<std::string> diagnoses;
    std::vector<std::string> procedures;
    std::vector<std::string> errors;
  };
  // clang-format off
  const Case cases[] = {
      {"invalid sex", {{"SEX", "9"}}, {"D100"}, {}, {"SEX|is invalid|9|"}},
      {"no provider", {{"PROCODET", nullptr}}, {"D100"}, {}, {"PROCODET|is blank||"}},
      {"invalid primary diagnosis", {}, {"DU01"}, {}, {"Diagnosis|UZ01 - Invalid Primary Diagnosis|DU01|0"}},
      {"invalid procedure", {}, {"D100"}, {"P500"}, {"Procedure|UZ05 - Invalid procedure for Casemix grouping purposes|P500|0"}},
      {"burns of unspecified site", {}, {"D100", "B1U0"}, {}, {"Diagnosis|UZ15 - Burns primary diagnosis code of unspecified body region or with no " "subsequent total body surface area(TBSA) code||"}},
      {"global exception of chapter U", {}, {"D100", "X1U0"}, {}, {"EPISODE|Global exception grouped to chaper U||"}},
      {"unbundled outcome UZ01Z", {}, {"D100"}, {"PX01"}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupOne(BaseEpisode("1", c.diagnoses, c.procedures, c.changes));
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), "UZ01Z");
    EXPECT_EQ(response.EpisodeItem(0, "GroupingMethodFlag"), "U");
    EXPECT_FALSE(response.EpisodeSuccess(0));
    EXPECT_EQ(response.EpisodeErrors(0), c.errors);
    EXPECT_FALSE(response.Success());
  }
}

TEST_F(ApcEpisodeTest, BlankIdentifierOrPrimaryDiagnosisIsAnError) {
  struct Case {
    const char* name;
    JsonRecord episode;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"no Id", BaseEpisode("1", {"D100"}).Remove("Id"), {"Id|is blank||"}},
      {"blank Id", BaseEpisode("", {"D100"}), {"Id|is blank||"}},
      {"no Diagnosis", BaseEpisode("1", {}).Remove("Diagnosis"), {"Diagnosis|is blank||0"}},
      {"empty Diagnosis", BaseEpisode("1", {}), {"Diagnosis|is blank||0"}},
      {"blank primary", BaseEpisode("1", {"", "D100"}), {"Diagnosis|is blank||0"}},
      {"both", BaseEpisode("", {""}), {"Id|is blank||", "Diagnosis|is blank||0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupOne(c.episode);
    EXPECT_EQ(response.EpisodeErrors(0), c.errors);
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), "UZ01Z");
    EXPECT_FALSE(response.EpisodeSuccess(0));
  }
}

TEST_F(ApcEpisodeTest, GroupsCodesAsTheirUpperCaseForms) {
  JsonRecord episode = BaseEpisode("1", {"d100", "x100", "b1u0x"});
  episode.List("Procedure", {"p100", "", "pX01a"});
  Response response = GroupOne(episode, {"Diagnosis", "Procedure", "ProcedureOld"});
  EXPECT_EQ(response.EpisodeItem(0, "TKB"), "PP10A");
  EXPECT_EQ(response.EpisodeItem(0, "GroupingMethodFlag"), "P");
  EXPECT_EQ(response.EpisodeItem(0, "DGVP"), "P100");
  EXPECT_EQ(response.EpisodeItem(0, "Diagnosis"), "[D100,X100,B1U0X]");
  EXPECT_EQ(response.EpisodeItem(0, "Procedure"), "[P100,,PX01A]");
  EXPECT_EQ(response.EpisodeItem(0, "ProcedureOld"), "[P100,,PX01A]");
}

TEST_F(ApcEpisodeTest, ASuppliedTkbStandsWhenNoStepProposesOne) {
  struct Case {
    const char* name;
    const char* primary;
    const char* supplied;
    const char* tkb;
    const char* flag;
  };
  const Case cases[] = {
      {"supplied, no candidate", "Z999", "AB12C", "AB12C", kAbsent},
      {"not supplied, no candidate", "Z999", nullptr, "UZ01Z", "U"},
      {"supplied, with a candidate", "D100", "AB12C", "DD10A", "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonRecord episode = BaseEpisode("1", {c.primary});
    if (c.supplied != nullptr) episode.Set("TKB", c.supplied);
    Response response = GroupOne(episode);
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), c.tkb);
    EXPECT_EQ(response.EpisodeItem(0, "GroupingMethodFlag"), c.flag);
    EXPECT_TRUE(response.EpisodeSuccess(0));
  }
}

TEST_F(ApcEpisodeTest, CombinationsAndPbcFollowTheChain) {
  // C100 combines into C1X0 before the procedure step; the BP rule reads the received C100.
  JsonRecord episode = BaseEpisode("1", {"D100"});
  episode.List("Procedure", {"C100"});
  Response response = GroupOne(episode, {"Procedure", "ProcedureOld", "BP"});
  EXPECT_EQ(response.EpisodeItem(0, "TKB"), "PC10A");
  EXPECT_EQ(response.EpisodeItem(0, "Procedure"), "[C1X0]");
  EXPECT_EQ(response.EpisodeItem(0, "ProcedureOld"), "[C100]");
  EXPECT_EQ(response.EpisodeItem(0, "BP"), "[BP21]");
  EXPECT_EQ(response.EpisodeItem(0, "PBC"), "PBC01A");
  EXPECT_EQ(response.Item("BP"), "[BP21]");
}

}  // namespace
}  // namespace tkb
