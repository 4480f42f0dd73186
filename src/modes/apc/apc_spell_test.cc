// Spell grouping of admitted care, end to end through the plug-in: the one-episode spell, the
// merged spell of several episodes, and the age and admission types.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/apc_fixture.h"
#include "testing/plugin_client.h"
#include "testing/response_reader.h"

namespace tkb {
namespace {

using apc_test::ApcData;
using apc_test::ApcRequest;
using apc_test::BaseEpisode;
using apc_test::BaseSpell;

// One episode of a case: its diagnoses, its procedures (none when empty) and changes to the base
// episode. Episodes are numbered "1", "2", ... in their order.
struct Ep {
  std::vector<std::string> diagnoses;
  std::vector<std::string> procedures;
  Changes changes;
};

std::vector<JsonRecord> Episodes(const std::vector<Ep>& eps) {
  std::vector<JsonRecord> episodes;
  for (size_t i = 0; i < eps.size(); ++i) {
    episodes.push_back(
        BaseEpisode(std::to_string(i + 1), eps[i].diagnoses, eps[i].procedures, eps[i].changes));
  }
  return episodes;
}

std::string ReportFlags(const Response& response) {
  std::string flags;
  for (size_t i = 0; i < response.EpisodeCount(); ++i) {
    flags += response.EpisodeItem(i, "SpellReportFlag");
  }
  return flags;
}

const char kBurnsText[] =
    "UZ15 - Burns primary diagnosis code of unspecified body region or with no subsequent total "
    "body surface area(TBSA) code";

class ApcSpellTest : public apc_test::PreparedApcTest {
 protected:
  static Response GroupSpell(const JsonRecord& spell, const std::vector<Ep>& eps,
                             const std::vector<std::string>& extraSpellItems = {}) {
    return Response(Group(ApcRequest(spell, Episodes(eps), extraSpellItems)));
  }
};

// ---------------------------------------------------------------------------------------------
// A spell of one episode.

TEST_F(ApcSpellTest, OneEpisodeSpellIsReportedThroughItsEpisode) {
  JsonRecord episode = BaseEpisode("1", {"D100", "S100", "S200"});
  episode.List("SSC", {"SSC1", "SSC2"}).Set("EpiDur", "7").Set("SPCDAYS", "2");
  Response response(Group(ApcRequest(
      BaseSpell(), {episode},
      {"PSSCLASSPAT", "PSSAge", "SpellReportingEpiDur", "SpellEpiDurValue", "SpellReportFlag"})));
  ASSERT_TRUE(response.parsed());
  EXPECT_TRUE(response.Success());
  EXPECT_TRUE(response.Errors().empty());
  const std::pair<const char*, const char*> expected[] = {
      {"TKB", "DD10A"},
      {"GroupingMethodFlag", "D"},
      {"DGVP", kAbsent},
      {"PDiag", "D100"},
      {"SDiag", "S100"},
      {"EpiCount", "1"},
      {"EpiDur", "5"},
      {"CRITICALCAREDAYS", "0"},
      {"PBC", "PBC01A"},
      {"UnbundledTKB", kAbsent},
      {"SpellSSC", "[SSC1,SSC2]"},
      {"BP", "[BP10]"},
      {"PSSCLASSPAT", "1"},
      {"PSSAge", "40"},
      {"SpellReportingEpiDur", "5"},
      {"SpellEpiDurValue", "7"},
      {"SpellReportFlag", "1"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(response.Item(name), value) << name;
  EXPECT_EQ(response.EpisodeItem(0, "SpellReportFlag"), "1");
  EXPECT_EQ(response.EpisodeItem(0, "SSC"), "[SSC1,SSC2]");
}

TEST_F(ApcSpellTest, OneEpisodeSpellSucceedsOnlyWhenValidAndGrouped) {
  struct Case {
    const char* name;
    JsonRecord spell;
    Ep episode;
    bool success;
    bool episodeSuccess;
    const char* tkb;
    const char* spellSsc;
    const char* bp;
    std::vector<std::string> errors;
  };
  // clang-format off
  const Case cases[] = {
      {"valid and grouped", BaseSpell(), {{"D100"}, {}, {}}, true, true, "DD10A", "[]", "[BP10]", {}},
      {"spell validation fails", JsonRecord(), {{"D100"}, {}, {}}, false, true, "DD10A", "[]", "[BP10]", {"Id|is blank||"}},
      {"episode ungrouped without error", BaseSpell(), {{"Z999"}, {}, {}}, false, true, "UZ01Z", kAbsent, kAbsent, {}},
      {"episode with an error", BaseSpell(), {{"D100"}, {}, {{"SEX", "9"}}}, false, false, "UZ01Z", kAbsent, kAbsent, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupSpell(c.spell, {c.episode});
    EXPECT_EQ(response.Success(), c.success);
    EXPECT_EQ(response.EpisodeSuccess(0), c.episodeSuccess);
    EXPECT_EQ(response.Item("TKB"), c.tkb);
    EXPECT_EQ(response.EpisodeItem(0, "TKB"), c.tkb);
    EXPECT_EQ(response.Item("SpellSSC"), c.spellSsc);
    EXPECT_EQ(response.Item("BP"), c.bp);
    EXPECT_EQ(response.Errors(), c.errors);
  }
}

// ---------------------------------------------------------------------------------------------
// A spell of several episodes.

TEST_F(ApcSpellTest, ChoosesTheReportingEpisodeByPrecedence) {
  struct Case {
    const char* name;
    std::vector<Ep> episodes;
    const char* flags;
    const char* pdiag;
    const char* sdiag;
    const char* diagnoses;
  };
  // clang-format off
  const Case cases[] = {
      {"first episode with a trauma candidate", {{{"T100"}, {}, {}}, {{"D200"}, {"P300"}, {}}}, "10", "T100", kAbsent, "[T100,D200]"},
      {"dominant procedure above 2", {{{"D200", "S200"}, {}, {}}, {{"D100", "S100"}, {"P300"}, {}}}, "01", "D100", "S100", "[D100,S100,D200,S200]"},
      {"dominant procedure above 2 in the first episode", {{{"D100"}, {"P100"}, {}}, {{"D200"}, {}, {}}}, "10", "D100", kAbsent, "[D100,D200]"},
      {"dominant procedure of 2: diagnosis ranks decide", {{{"D200"}, {}, {}}, {{"D100"}, {"P200"}, {}}}, "10", "D200", kAbsent, "[D200,D100]"},
      {"a higher diagnosis rank in a later episode", {{{"D100"}, {}, {}}, {{"D200"}, {}, {}}}, "01", "D200", kAbsent, "[D200,D100]"},
      {"equal diagnosis ranks: the earlier", {{{"D200"}, {}, {}}, {{"D300"}, {}, {}}}, "10", "D200", kAbsent, "[D200,D300]"},
      {"nothing ranked: the first", {{{"A100", "S100"}, {}, {}}, {{"A200"}, {}, {}}}, "10", "A100", "S100", "[A100,S100,A200]"},
      {"each winner goes before the earlier ones", {{{"A100", "S100"}, {}, {}}, {{"D100", "S200"}, {}, {}}, {{"D200", "S300"}, {}, {}}}, "001", "D200", "S300", "[D200,S300,D100,S200,A100,S100]"},
      {"trauma candidate of a later episode does not impose it", {{{"D100"}, {}, {}}, {{"T200"}, {}, {}}}, "10", "D100", kAbsent, "[D100,T200]"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupSpell(BaseSpell(), c.episodes, {"Diagnosis"});
    EXPECT_EQ(ReportFlags(response), c.flags);
    EXPECT_EQ(response.Item("PDiag"), c.pdiag);
    EXPECT_EQ(response.Item("SDiag"), c.sdiag);
    EXPECT_EQ(response.Item("Diagnosis"), c.diagnoses);
    EXPECT_EQ(response.Item("EpiCount"), std::to_string(c.episodes.size()));
  }
}

TEST_F(ApcSpellTest, MergesDiagnosesWithTheirBlanking) {
  struct Case {
    const char* name;
    std::vector<Ep> episodes;
    const char* diagnoses;
    const char* pdiag;
  };
  // clang-format off
  const Case cases[] = {
      {"repeat of the primary is blanked", {{{"D100", "S100"}, {}, {}}, {{"A100", "D100"}, {}, {}}}, "[D100,S100,A100,]", "D100"},
      {"an episode repeating its own primary: the repeat is blanked", {{{"D100", "D100"}, {}, {}}, {{"A100"}, {}, {}}}, "[D100,,A100]", "D100"},
      {"other repeats stay", {{{"D100", "S100"}, {}, {}}, {{"A100", "S100"}, {}, {}}}, "[D100,S100,A100,S100]", "D100"},
      {"every episode has a PNCO code: none blanked", {{{"N100", "S100"}, {}, {}}, {{"A100", "N200"}, {}, {}}}, "[N100,S100,A100,N200]", "N100"},
      {"an episode without a PNCO code: all blanked, the primary included", {{{"N100", "S100", "N200"}, {}, {}}, {{"A100"}, {}, {}}}, "[,S100,,A100]", "N100"},
      {"an episode without diagnoses leaves one blank", {{{}, {}, {}}, {{"A100"}, {}, {}}}, "[,A100]", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupSpell(BaseSpell(), c.episodes, {"Diagnosis"});
    EXPECT_EQ(response.Item("Diagnosis"), c.diagnoses);
    EXPECT_EQ(response.Item("PDiag"), c.pdiag);
  }
}

TEST_F(ApcSpellTest, MergesProceduresAndUnbundledGroups) {
  Response response = GroupSpell(BaseSpell(),
                                 {{{"A100"}, {"P200", "Q100", "PY01"}, {}},
                                  {{"A200"}, {"", "", "Q200", ""}, {}},
                                  {{"A300"}, {"PY02"}, {}}},
                                 {"Procedure", "ProcedureOld"});
  // The unbundled steps blanked PY01 and PY02 in the episodes before the merge.
  EXPECT_EQ(response.Item("Procedure"), "[P200,Q100,|,,Q200,|]");
  EXPECT_EQ(response.Item("ProcedureOld"), "[P200,Q100,PY01,,,Q200,,PY02]");
  EXPECT_EQ(response.Item("UnbundledTKB"), "[UA01A,UC01A]");
  EXPECT_EQ(response.Item("DGVP"), "P200");
}

TEST_F(ApcSpellTest, SumsTheLengths) {
  struct Case {
    const char* name;
    std::vector<Ep> episodes;
    const char* epiDur;
    const char* criticalCareDays;
    const char* epiDurValue;
    const char* reportingEpiDur;
  };
  // clang-format off
  const Case cases[] = {
      {"lengths 3 and 0", {{{"A100"}, {}, {{"EpiDur", "3"}}}, {{"A200"}, {}, {{"EpiDur", "0"}}}}, "3", "0", "3", "3"},
      {"no length, ordinary admission", {{{"A100"}, {}, {{"EpiDur", "0"}}}, {{"A200"}, {}, {{"EpiDur", "0"}}}}, "0", "0", "0", "1"},
      {"no length, day case", {{{"A100"}, {}, {{"EpiDur", "0"}, {"CLASSPAT", "2"}}}, {{"A200"}, {}, {{"EpiDur", "0"}, {"CLASSPAT", "2"}}}}, "0", "0", "0", "0"},
      {"critical care days", {{{"A100"}, {}, {{"EpiDur", "10"}, {"CRITICALCAREDAYS", "2"}}}, {{"A200"}, {}, {{"EpiDur", "5"}, {"CRITICALCAREDAYS", "1"}}}}, "12", "3", "15", "12"},
      {"beyond 32 bits", {{{"A100"}, {}, {{"EpiDur", "2147483647"}}}, {{"A200"}, {}, {{"EpiDur", "2147483647"}}}}, "4294967294", "0", "4294967294", "4294967294"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response =
        GroupSpell(BaseSpell(), c.episodes, {"SpellEpiDurValue", "SpellReportingEpiDur"});
    EXPECT_EQ(response.Item("EpiDur"), c.epiDur);
    EXPECT_EQ(response.Item("CRITICALCAREDAYS"), c.criticalCareDays);
    EXPECT_EQ(response.Item("SpellEpiDurValue"), c.epiDurValue);
    EXPECT_EQ(response.Item("SpellReportingEpiDur"), c.reportingEpiDur);
  }
}

TEST_F(ApcSpellTest, GroupsTheMergedRecordThroughTheSameChain) {
  struct Case {
    const char* name;
    std::vector<Ep> episodes;
    bool success;
    const char* tkb;
    const char* flag;
    const char* dgvp;
    const char* pbc;
    const char* bp;
    const char* spellSsc;
  };
  // clang-format off
  const Case cases[] = {
      {"diagnosis of the reporting episode", {{{"D100"}, {}, {}}, {{"D200"}, {}, {}}}, true, "DD20A", "D", kAbsent, "PBC20A", "[BP20]", "[SS1]"},
      {"procedure", {{{"A100"}, {"P100"}, {}}, {{"A200"}, {}, {}}}, true, "PP10A", "P", "P100", "PBC02U1", kAbsent, "[SS1]"},
      {"trauma of the first episode", {{{"T100"}, {}, {}}, {{"A200"}, {}, {}}}, true, "TT10A", "M", kAbsent, "PBC02U1", kAbsent, "[SS1]"},
      {"trauma step skipped when the first episode had no trauma candidate", {{{"A100"}, {}, {}}, {{"T100"}, {}, {}}}, true, "DT10A", "D", kAbsent, "PBC02U1", kAbsent, "[SS1]"},
      {"burns of a later episode", {{{"A100"}, {}, {}}, {{"A200", "B100"}, {}, {}}}, true, "BB10A", "B", kAbsent, "PBC02U1", kAbsent, "[SS1]"},
      {"an episode ungrouped without error", {{{"D100"}, {}, {}}, {{"Z999"}, {}, {}}}, true, "DD10A", "D", kAbsent, "PBC01A", "[BP10]", "[SS1]"},
      {"an episode that failed", {{{"D100"}, {}, {}}, {{"D200"}, {}, {{"PROCODET", nullptr}}}}, false, "UZ01Z", "U", kAbsent, "PBC20A", kAbsent, kAbsent},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonRecord spell = BaseSpell();
    spell.List("SSC", {"SS1"});
    Response response = GroupSpell(spell, c.episodes);
    EXPECT_EQ(response.Success(), c.success);
    EXPECT_EQ(response.Item("TKB"), c.tkb);
    EXPECT_EQ(response.Item("GroupingMethodFlag"), c.flag);
    EXPECT_EQ(response.Item("DGVP"), c.dgvp);
    EXPECT_EQ(response.Item("PBC"), c.pbc);
    EXPECT_EQ(response.Item("BP"), c.bp);
    EXPECT_EQ(response.Item("SpellSSC"), c.spellSsc);
    EXPECT_TRUE(response.Errors().empty());
  }
}

TEST_F(ApcSpellTest, DropsTheCodingErrorsOfTheMergedRecordButKeepsTheOthers) {
  struct Case {
    const char* name;
    std::vector<Ep> episodes;
    std::vector<std::string> errors;
  };
  const std::string burns = std::string("Diagnosis|") + kBurnsText + "|||episode";
  const std::string exception = "EPISODE|Global exception grouped to chaper U|||episode";
  const Case cases[] = {
      {"UZ01", {{{"DS01"}, {}, {}}, {{"A200"}, {}, {}}}, {}},
      {"UZ02", {{{"DS02"}, {}, {}}, {{"A200"}, {}, {}}}, {}},
      {"UZ03", {{{"DS03"}, {}, {}}, {{"A200"}, {}, {}}}, {}},
      {"UZ04", {{{"DS04"}, {}, {}}, {{"A200"}, {}, {}}}, {}},
      {"UZ05", {{{"A100"}, {"PS05"}, {}}, {{"A200"}, {}, {}}}, {}},
      {"UZ06", {{{"A100"}, {"PS06"}, {}}, {{"A200"}, {}, {}}}, {}},
      {"burns UZ15 stays", {{{"A100", "BS00"}, {}, {}}, {{"A200"}, {}, {}}}, {burns}},
      {"global exception stays", {{{"A100", "XS00"}, {}, {}}, {{"A200"}, {}, {}}}, {exception}},
      {"mixed", {{{"DS01", "BS00", "XS00"}, {"PS06"}, {}}, {{"A200"}, {}, {}}}, {burns, exception}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupSpell(BaseSpell(), c.episodes);
    EXPECT_EQ(response.Errors(), c.errors);
    EXPECT_EQ(response.Item("TKB"), "UZ01Z");
    EXPECT_EQ(response.Item("GroupingMethodFlag"), "U");
    EXPECT_FALSE(response.Success());
    // The episodes group by themselves, untouched by the spell's errors.
    for (size_t i = 0; i < response.EpisodeCount(); ++i) {
      EXPECT_TRUE(response.EpisodeSuccess(i)) << i;
      EXPECT_TRUE(response.EpisodeErrors(i).empty()) << i;
    }
  }
}

TEST_F(ApcSpellTest, ZeroEpisodeSpellIsUngrouped) {
  Response response = GroupSpell(BaseSpell(), {});
  ASSERT_TRUE(response.parsed());
  EXPECT_FALSE(response.Success());
  EXPECT_EQ(response.Errors(), (std::vector<std::string>{
                                   "|Spell exceeds 87 episodes|||episode",
                                   "SPELL|Zero episode spell|||episode",
                               }));
  EXPECT_EQ(response.Item("EpiCount"), "0");
  EXPECT_EQ(response.Item("TKB"), "UZ01Z");
  EXPECT_EQ(response.Item("GroupingMethodFlag"), "U");
  EXPECT_EQ(response.Item("PBC"), "PBC02U1");
  EXPECT_EQ(response.EpisodeCount(), 0u);
}

TEST_F(ApcSpellTest, ReportsTheSpellValidatorsFindings) {
  struct Case {
    const char* name;
    JsonRecord spell;
    Changes secondEpisode;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"inconsistent sex", BaseSpell(), {{"SEX", "2"}}, {"SEX|is inconsistent in spell|||episode"}},
      {"age falls", BaseSpell(), {{"Age", "39"}}, {"Age|falls in episodes in the spell|||episode"}},
      {"repeated Id", BaseSpell(), {{"Id", "1"}}, {"Id|is not unique in the spell|||episode"}},
      {"no spell Id", JsonRecord(), {}, {"Id|is blank||"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = GroupSpell(c.spell, {{{"D100"}, {}, {}}, {{"D200"}, {}, c.secondEpisode}});
    EXPECT_EQ(response.Errors(), c.errors);
    EXPECT_EQ(response.Item("TKB"), "UZ01Z");
    EXPECT_EQ(response.Item("GroupingMethodFlag"), "U");
    EXPECT_FALSE(response.Success());
    EXPECT_TRUE(response.EpisodeSuccess(0));
    EXPECT_TRUE(response.EpisodeSuccess(1));
  }
}

// ---------------------------------------------------------------------------------------------
// Age and admission types.

TEST_F(ApcSpellTest, DerivesAgeAndAdmissionTypes) {
  struct Case {
    const char* age;
    const char* method;
    const char* classpat;
    const char* ageType;
    const char* admiType;
    const char* admiTypeNe;
  };
  const Case cases[] = {
      {"18", "11", "1", "Child", "ELE", ""},       {"19", "11", "2", "Adult", "DAY", ""},
      {" 7 years", "12", "3", "Child", "REG", ""}, {"40", "13", "4", "Adult", "REG", ""},
      {"40", "21", "1", "Adult", "NON", "EMR"},    {"40", "21", "2", "Adult", "NON", ""},
      {"40", "31", "1", "Adult", "NON", ""},       {"40", "11", "5", "Adult", kAbsent, ""},
      {"abc", "11", "1", "", "ELE", ""},           {"99999999999", "11", "1", "", "ELE", ""},
      {"", "11", "1", kAbsent, "ELE", ""},         {"40", "", "1", "Adult", kAbsent, kAbsent},
      {"40", "11", "", "Adult", kAbsent, kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.age) + "/" + c.method + "/" + c.classpat);
    Ep episode{{"D100"}, {}, {{"Age", c.age}, {"ADMIMETH", c.method}, {"CLASSPAT", c.classpat}}};
    Response response = GroupSpell(BaseSpell(), {episode}, {"AgeType", "AdmiType", "AdmiTypeNE"});
    EXPECT_EQ(response.Item("AgeType"), c.ageType);
    EXPECT_EQ(response.Item("AdmiType"), c.admiType);
    EXPECT_EQ(response.Item("AdmiTypeNE"), c.admiTypeNe);
  }
}

TEST_F(ApcSpellTest, MergedSpellTakesAgeAndAdmissionFromTheFirstEpisode) {
  // The second episode reports the spell (higher diagnosis rank), but the types follow the
  // first episode's age and admission.
  Changes first = {{"Age", "18"}, {"ADMIMETH", "21"}, {"ADMISORC", "51"}};
  Changes second = {{"Age", "19"}, {"ADMIMETH", "21"}, {"ADMISORC", "51"}, {"DISMETH", "4"}};
  Response response =
      GroupSpell(BaseSpell(), {{{"D100"}, {}, first}, {{"D200"}, {}, second}},
                 {"AgeType", "AdmiType", "AdmiTypeNE", "Age", "PSSAge", "ADMIMETH", "DISMETH"});
  EXPECT_EQ(ReportFlags(response), "01");
  EXPECT_EQ(response.Item("Age"), "19");
  EXPECT_EQ(response.Item("PSSAge"), "18");
  EXPECT_EQ(response.Item("AgeType"), "Child");
  EXPECT_EQ(response.Item("ADMIMETH"), "21");
  EXPECT_EQ(response.Item("AdmiType"), "NON");
  EXPECT_EQ(response.Item("AdmiTypeNE"), "EMR");
  EXPECT_EQ(response.Item("DISMETH"), "4");
}

}  // namespace
}  // namespace tkb
