#include "validation/spell_validator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/convert.h"
#include "refdata/reference_data_store.h"
#include "testing/error_text.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

using Texts = std::vector<std::string>;

const char kExceeds[] = "|||Spell exceeds 87 episodes|episode";
const char kSexInconsistent[] = "SEX|||is inconsistent in spell|episode";
const char kClassInconsistent[] = "CLASSPAT|||is inconsistent in spell|episode";
const char kAgeFalls[] = "Age|||falls in episodes in the spell|episode";
const char kAgeRises[] = "Age|||rises by more than expected in the spell|episode";
const char kIdRepeated[] = "Id|||is not unique in the spell|episode";
const char kAgeMissing[] =
    "Age|Age must be present in every episode||Backwards compatibility|episode";
const char kSpellIdBlank[] = "Id|||is blank|spell";

// Edits of one episode: "NAME=VALUE" sets an item, "-NAME" removes it.
using Edits = std::vector<std::string>;

// An episode consistent with every other built here, then edited. Its "Id" is its position.
Episode MakeEpisode(size_t position, const Edits& edits) {
  FieldMap texts = {{"Id", ToText(static_cast<int32_t>(position + 1))},
                    {"SEX", "1"},
                    {"CLASSPAT", "1"},
                    {"ADMIMETH", "11"},
                    {"ADMISORC", "19"},
                    {"Age", "40"},
                    {"EpiDur", "0"}};
  for (const std::string& edit : edits) {
    if (edit[0] == '-') {
      texts.erase(edit.substr(1));
    } else {
      size_t equals = edit.find('=');
      texts[edit.substr(0, equals)] = edit.substr(equals + 1);
    }
  }
  Episode episode;
  for (const auto& [name, value] : texts) episode.SetField(name, value);
  return episode;
}

class SpellValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestDataSet data;
    data.Validation("SEX", Texts{"1", "2"});
    ASSERT_TRUE(data.LoadInto(&store_));
    // As the admitted-care mode registers it.
    validator_ = std::make_unique<SpellValidator>(store_);
    validator_->AddCheck("", false, ItemId::kId);
    for (const char* item : {"SEX", "CLASSPAT", "ADMIMETH", "ADMISORC"}) {
      validator_->AddConsistencyItem(FindItem(item));
    }
  }

  ReferenceDataStore store_;
  std::unique_ptr<SpellValidator> validator_;
};

struct SpellCase {
  const char* name;
  std::vector<Edits> episodes;
  bool spellHasId;
  bool valid;
  std::vector<std::string> errors;
};

TEST_F(SpellValidatorTest, Findings) {
  // clang-format off
  const SpellCase cases[] = {
      {"no episodes", {}, true, false, {kExceeds}},
      {"no episodes and no spell Id", {}, false, false, {kExceeds, kSpellIdBlank}},
      {"one episode", {{}}, true, true, {}},
      {"one episode without Age is not compared", {{"-Age"}}, true, true, {}},
      {"spell without Id", {{}, {}}, false, false, {kSpellIdBlank}},
      {"consistent episodes", {{}, {}, {}}, true, true, {}},
      {"SEX differs", {{}, {"SEX=2"}}, true, false, {kSexInconsistent}},
      {"SEX differs twice, reported once", {{}, {"SEX=2"}, {"SEX=1"}}, true, false, {kSexInconsistent}},
      {"only a later pair differs", {{}, {}, {"SEX=2"}}, true, false, {kSexInconsistent}},
      {"absent from both counts as inconsistent", {{"-CLASSPAT"}, {"-CLASSPAT"}}, true, false, {kClassInconsistent}},
      {"items reported in consistency order", {{}, {"CLASSPAT=2", "SEX=2"}}, true, false, {kSexInconsistent, kClassInconsistent}},
      {"age falls", {{}, {"Age=39"}}, true, false, {kAgeFalls}},
      {"age falls twice, reported once", {{}, {"Age=39"}, {"Age=38"}}, true, false, {kAgeFalls}},
      {"age rises more than a stay of 364 days allows", {{"EpiDur=364"}, {"Age=42"}}, true, false, {kAgeRises}},
      {"a stay of 365 days allows two years", {{"EpiDur=365"}, {"Age=42"}}, true, true, {}},
      {"absent stay counts as no days", {{"-EpiDur"}, {"Age=41"}}, true, true, {}},
      {"falls then rises: both reported", {{}, {"Age=38"}, {"Age=45"}}, true, false, {kAgeFalls, kAgeRises}},
      {"unreadable ages count as 0", {{"Age=old"}, {"Age=0"}}, true, true, {}},
      {"saturated ages do not overflow", {{"Age=-99999999999"}, {"Age=99999999999"}}, true, false, {kAgeRises}},
      {"identifier repeated", {{"Id=1"}, {"Id=2"}, {"Id=1"}}, true, false, {kIdRepeated}},
      {"a later identifier repeated", {{"Id=1"}, {"Id=2"}, {"Id=3"}, {"Id=2"}}, true, false, {kIdRepeated}},
      {"identifier repeated twice, reported once", {{"Id=1"}, {"Id=2"}, {"Id=1"}, {"Id=2"}}, true, false, {kIdRepeated}},
      {"identifier after one without Id is not compared", {{"Id=A"}, {"-Id"}, {"Id=A"}, {"Id=B"}}, true, true, {}},
      {"identifier after one without Id is not remembered", {{"Id=A"}, {"-Id"}, {"Id=B"}, {"Id=B"}}, true, true, {}},
      {"second episode without Age stops everything", {{}, {"SEX=2", "-Age"}, {"CLASSPAT=2"}}, false, false, {kSexInconsistent, kAgeMissing}},
      {"first episode without Age", {{"-Age"}, {}}, true, false, {kAgeMissing}},
      {"findings of a pair come in their order", {{"Id=7"}, {"Id=7", "SEX=2", "Age=30"}}, false, false, {kSexInconsistent, kAgeFalls, kIdRepeated, kSpellIdBlank}},
  };
  // clang-format on
  for (const SpellCase& c : cases) {
    SCOPED_TRACE(c.name);
    Spell spell;
    if (c.spellHasId) spell.Field("Id") = "S1";
    for (size_t i = 0; i < c.episodes.size(); ++i) {
      spell.episodes.push_back(MakeEpisode(i, c.episodes[i]));
    }
    EXPECT_EQ(validator_->Validate(spell), c.valid);
    EXPECT_EQ(Describe(spell.errors), c.errors);
    for (const Episode& episode : spell.episodes) EXPECT_TRUE(episode.errors.empty());
  }
}

TEST_F(SpellValidatorTest, MissingAgeSkipsTheSpellLevelChecks) {
  Spell spell;
  spell.episodes.push_back(MakeEpisode(0, {}));
  spell.episodes.push_back(MakeEpisode(1, {"-Age"}));
  EXPECT_FALSE(validator_->Validate(spell));
  EXPECT_EQ(spell.FindField("Id"), nullptr);
}

TEST_F(SpellValidatorTest, SpellLevelChecksCarryTheSpellSection) {
  SpellValidator validator(store_);
  validator.AddCheck("SEX", false, ItemId::kSEX);
  Spell spell;
  spell.Field("SEX") = "9";
  spell.episodes.push_back(MakeEpisode(0, {}));
  EXPECT_EQ(validator.Section(), ErrorSection::kSpell);
  EXPECT_FALSE(validator.Validate(spell));
  EXPECT_EQ(Describe(spell.errors), std::vector<std::string>{"SEX|9||is invalid|spell"});
}

TEST_F(SpellValidatorTest, EpisodeLimit) {
  struct LimitCase {
    size_t episodes;
    std::vector<std::string> errors;
  };
  // Episode 50 differs in SEX: a spell over the limit is still examined episode by episode.
  const LimitCase cases[] = {
      {87, {kSexInconsistent}},
      {88, {kExceeds, kSexInconsistent}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.episodes);
    Spell spell;
    spell.Field("Id") = "S1";
    for (size_t i = 0; i < c.episodes; ++i) {
      spell.episodes.push_back(MakeEpisode(i, i == 49 ? Edits{"SEX=2"} : Edits{}));
    }
    EXPECT_FALSE(validator_->Validate(spell));
    EXPECT_EQ(Describe(spell.errors), c.errors);
  }
}

}  // namespace
}  // namespace tkb
