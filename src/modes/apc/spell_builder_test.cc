#include "modes/apc/spell_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

// The positions of `spell.procedureEpisodes` as episode numbers; -1 for a pointer that is not
// into the spell's episodes.
std::vector<int> EpisodeNumbers(const Spell& spell) {
  std::vector<int> numbers;
  for (const Episode* episode : spell.procedureEpisodes) {
    int number = -1;
    for (size_t i = 0; i < spell.episodes.size(); ++i) {
      if (episode == &spell.episodes[i]) number = static_cast<int>(i);
    }
    numbers.push_back(number);
  }
  return numbers;
}

TEST(MergeProceduresTest, GathersTheEpisodesProceduresWithSeparators) {
  // A null list stands for an absent "Procedure".
  struct Case {
    const char* name;
    std::vector<const TextList*> procedures;
    TextList merged;
    std::vector<int> episodes;
  };
  const TextList ab = {"A", "B"}, blankC = {"", "C"}, blanksAround = {"", "", "A", "", ""},
                 b = {"B"}, empty = {}, aBlank = {"A", ""}, blankThenTwo = {"A", "", "", "B"};
  const Case cases[] = {
      {"blank before a code", {&ab, &blankC}, {"A", "B", "|", "", "C"}, {0, 0, 0, 1, 1}},
      {"runs of blanks", {&blanksAround, &b}, {"", "A", "|", "B"}, {0, 0, 0, 1}},
      {"blanks inside an episode", {&blankThenTwo}, {"A", "", "B"}, {0, 0, 0}},
      {"trailing blank of the last episode", {&aBlank}, {"A"}, {0}},
      {"episode without procedures", {nullptr, &b}, {"|", "B"}, {0, 1}},
      {"empty middle episode", {&ab, &empty, &b}, {"A", "B", "|", "|", "B"}, {0, 0, 0, 1, 2}},
      {"no procedures at all", {nullptr, nullptr}, {"|"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spell spell;
    for (const TextList* procedures : c.procedures) {
      Episode& episode = spell.episodes.emplace_back();
      if (procedures != nullptr) episode.ArrayField("Procedure") = *procedures;
    }
    MergeProcedures(spell);
    EXPECT_EQ(spell.ArrayField("Procedure"), c.merged);
    EXPECT_EQ(EpisodeNumbers(spell), c.episodes);
  }
}

TEST(MergeProceduresTest, AppendsTheReceivedProceduresAndKeepsWhatTheSpellHeld) {
  Spell spell;
  spell.ArrayField("Procedure") = {"S"};
  spell.episodes.resize(2);
  spell.episodes[0].ArrayField("Procedure") = {"A"};
  spell.episodes[0].ArrayField("ProcedureOld") = {"A0", ""};
  spell.episodes[1].ArrayField("ProcedureOld") = {"B0"};
  MergeProcedures(spell);
  EXPECT_EQ(spell.ArrayField("Procedure"), TextList({"S", "A", "|"}));
  EXPECT_EQ(spell.ArrayField("ProcedureOld"), TextList({"A0", "", "B0"}));
  // The spell's own element has no episode.
  EXPECT_EQ(EpisodeNumbers(spell), std::vector<int>({0, 0}));
}

TEST(MergeProceduresTest, ZeroEpisodesLeavesEmptyLists) {
  Spell spell;
  MergeProcedures(spell);
  EXPECT_EQ(spell.FindArrayField("Procedure")->size(), 0u);
  EXPECT_EQ(spell.FindArrayField("ProcedureOld")->size(), 0u);
  EXPECT_TRUE(spell.procedureEpisodes.empty());
}

class SpellBuilderTest : public ::testing::Test {
 protected:
  static TestDataSet Lists(const std::string& omitted) {
    TestDataSet data;
    if (omitted != "ProcHier") data.List("ProcHier", "P5", 5).List("ProcHier", "P2", 2);
    if (omitted != "DiagHier") data.List("DiagHier", "D10", 10).List("DiagHier", "D20", 20);
    if (omitted != "PNCO") data.List("PNCO", "N1", 1);
    return data;
  }

  void Load(const std::string& omitted) {
    TestDataSet data = Lists(omitted);
    ASSERT_TRUE(data.LoadInto(&store_));
  }

  static Episode& AddEpisode(Spell* spell, const TextList& diagnoses) {
    Episode& episode = spell->episodes.emplace_back();
    episode.ArrayField("Diagnosis") = diagnoses;
    return episode;
  }

  ReferenceDataStore store_;
};

TEST_F(SpellBuilderTest, InitialiseNeedsItsThreeLists) {
  for (const char* omitted : {"ProcHier", "DiagHier", "PNCO"}) {
    SCOPED_TRACE(omitted);
    Load(omitted);
    SpellBuilder builder;
    EXPECT_FALSE(builder.Initialise(store_));
    Spell spell;
    AddEpisode(&spell, {"D10"});
    AddEpisode(&spell, {"D20"});
    EXPECT_FALSE(builder.Run(spell));
    EXPECT_TRUE(spell.Texts().empty());
    EXPECT_TRUE(spell.Lists().empty());
    EXPECT_EQ(spell.episodes[0].FindField("SpellReportFlag"), nullptr);
  }
}

TEST_F(SpellBuilderTest, ZeroEpisodeSpellRecordsAnErrorAndWritesNothingElse) {
  Load("");
  SpellBuilder builder;
  ASSERT_TRUE(builder.Initialise(store_));
  Spell spell;
  EXPECT_FALSE(builder.Run(spell));
  ASSERT_EQ(spell.errors.size(), 1u);
  EXPECT_EQ(spell.errors[0].field, "SPELL");
  EXPECT_EQ(spell.errors[0].value, "Zero episode spell");
  EXPECT_EQ(spell.errors[0].message, kBackwardsCompatibility);
  EXPECT_EQ(spell.errors[0].section, ErrorSection::kEpisode);
  EXPECT_TRUE(spell.Texts().empty());
  EXPECT_TRUE(spell.Lists().empty());
}

// A spell-level "Procedure" supplied in the request shifts the merged positions past the end of
// `procedureEpisodes`; the dominant procedure then names no episode and the diagnoses decide.
TEST_F(SpellBuilderTest, DominantProcedureWithoutAnEpisodeIsPassedOver) {
  Load("");
  SpellBuilder builder;
  ASSERT_TRUE(builder.Initialise(store_));
  Spell spell;
  spell.ArrayField("Procedure") = {"X", "Y", "P5"};
  AddEpisode(&spell, {"D10"});
  AddEpisode(&spell, {"D20"});
  MergeProcedures(spell);
  ASSERT_EQ(spell.procedureEpisodes.size(), 1u);
  EXPECT_TRUE(builder.Run(spell));
  EXPECT_EQ(spell.episodes[0].FieldOrEmpty("SpellReportFlag"), "");
  EXPECT_EQ(spell.episodes[1].FieldOrEmpty("SpellReportFlag"), "1");
  EXPECT_EQ(spell.FieldOrEmpty("PDiag"), "D20");
}

TEST_F(SpellBuilderTest, AbsentItemsAreCopiedAsEmpty) {
  Load("");
  SpellBuilder builder;
  ASSERT_TRUE(builder.Initialise(store_));
  Spell spell;
  AddEpisode(&spell, {"D10"}).SetField("NEOCARE", "8");
  spell.episodes.emplace_back();  // no items at all
  EXPECT_TRUE(builder.Run(spell));
  for (const char* name : {"Age", "SEX", "CLASSPAT", "MAINSPEF", "TRETSPEF", "ADMIMETH", "ADMISORC",
                           "DISMETH", "DISDEST", "PSSCLASSPAT", "PSSAge"}) {
    const std::string* value = spell.FindField(name);
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(*value, "") << name;
  }
  EXPECT_EQ(spell.FieldOrEmpty("NEOCARE"), "8");
  EXPECT_EQ(spell.FieldOrEmpty("EpiDur"), "0");
  EXPECT_EQ(spell.FieldOrEmpty("SpellEpiDurValue"), "0");
  EXPECT_EQ(spell.FieldOrEmpty("CRITICALCAREDAYS"), "0");
  EXPECT_EQ(spell.FieldOrEmpty("SpellReportingEpiDur"), "0");
  EXPECT_EQ(spell.ArrayField("Diagnosis"), TextList({"D10"}));
  EXPECT_EQ(spell.ArrayField("UnbundledTKB"), TextList());

  // A reporting episode without "NEOCARE" gives the spell an empty one.
  Spell second;
  AddEpisode(&second, {"D10"}).SetField("NEOCARE", "1");
  AddEpisode(&second, {"D20"});
  EXPECT_TRUE(builder.Run(second));
  EXPECT_EQ(second.episodes[1].FieldOrEmpty("SpellReportFlag"), "1");
  ASSERT_NE(second.FindField("NEOCARE"), nullptr);
  EXPECT_EQ(*second.FindField("NEOCARE"), "");
}

TEST_F(SpellBuilderTest, SumsInSixtyFourBits) {
  Load("");
  SpellBuilder builder;
  ASSERT_TRUE(builder.Initialise(store_));
  Spell spell;
  for (int i = 0; i < 3; ++i) {
    Episode& episode = AddEpisode(&spell, {"D10"});
    episode.SetField("EpiDur", "2147483647");
    episode.SetField("EpiDurValue", "9999999999");  // saturates at 2147483647
    episode.SetField("CRITICALCAREDAYS", "-2147483648");
  }
  EXPECT_TRUE(builder.Run(spell));
  EXPECT_EQ(spell.FieldOrEmpty("EpiDur"), "6442450941");
  EXPECT_EQ(spell.FieldOrEmpty("SpellEpiDurValue"), "6442450941");
  EXPECT_EQ(spell.FieldOrEmpty("CRITICALCAREDAYS"), "-6442450944");
  EXPECT_EQ(spell.FieldOrEmpty("SpellReportingEpiDur"), "6442450941");
}

TEST_F(SpellBuilderTest, KeepsPrimaryDiagnosesTheSpellAlreadyHolds) {
  Load("");
  SpellBuilder builder;
  ASSERT_TRUE(builder.Initialise(store_));
  Spell spell;
  spell.SetField("PDiag", "KEEP");
  AddEpisode(&spell, {"D10", "S1"});
  AddEpisode(&spell, {"D20"});
  EXPECT_TRUE(builder.Run(spell));
  EXPECT_EQ(spell.FieldOrEmpty("PDiag"), "KEEP");
  // The second episode reports the spell and has no second diagnosis.
  EXPECT_EQ(spell.FindField("SDiag"), nullptr);
  EXPECT_EQ(spell.ArrayField("Diagnosis"), TextList({"D20", "D10", "S1"}));
}

}  // namespace
}  // namespace tkb
