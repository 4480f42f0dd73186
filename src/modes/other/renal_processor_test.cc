#include "modes/other/renal_processor.h"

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

// Modality "HD" groups "LD01A" when the first virus marker (HCV) is positive, else "LD02A";
// "ERR" is a renal error, "UNK" an error group of another kind, "NONE" has no trigger.
TestDataSet RenalData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("Age", Texts{"40"})
      .Validation("RenalMod", Texts{"HD", "ERR", "UNK", "NONE"})
      .Validation("RenalSite", Texts{"S1"})
      .Validation("RenalAccess", Texts{"A1"})
      .Validation("RenalBBV", Texts{"POS", "NEG"})
      .List("Positive", "POS", 1)
      .Rule("FirstMarkerPositive", "DataItemInList", "RenalBBV", "1", "1", "", "Positive")
      .Trigger("Renal", "RenalMod", "HD", "FirstMarkerPositive", "LD01A", "Default", "")
      .Trigger("Renal", "RenalMod", "HD", "Default", "LD02A", "Default", "")
      .Trigger("Renal", "RenalMod", "ERR", "Default", "UZ01Z", "Default", "UZ14")
      .Trigger("Renal", "RenalMod", "UNK", "Default", "UZ01Z", "Default", "UZ99");
  return data;
}

// The derived and normalised items are echoed so that the tests can see them.
const std::vector<std::string> kEchoed = {"RenalBBV", "HBV", "HCV", "HIV", "RenalAccess"};

const char kValid[] = R"("Age":"40","RenalSite":"S1","RenalAccess":"A1",)";

using RenalProcessorTest = PreparedTest<RenalData>;

struct RecordCase {
  const char* name;
  std::string input;   // members of the one record
  std::string output;  // members of its response object
};

TEST_F(RenalProcessorTest, GroupsOneRecord) {
  const std::string valid = kValid;
  // clang-format off
  const RecordCase cases[] = {
      {"markers upper-cased before validation and rules", valid + R"("RenalMod":"HD","HCV":"pos","HBV":"neg","HIV":"Neg")", R"("Success":true,"TKB":"LD01A","RenalBBV":["POS","NEG","NEG"],)" R"("HBV":"NEG","HCV":"POS","HIV":"NEG","RenalAccess":"A1")"},
      {"RenalBBV holds HCV, HBV, HIV in this order", valid + R"("RenalMod":"HD","HBV":"POS","HCV":"NEG")", R"("Success":true,"TKB":"LD02A","RenalBBV":["NEG","POS",""],)" R"("HBV":"POS","HCV":"NEG","HIV":"","RenalAccess":"A1")"},
      {"optional items made present and empty", R"("Age":"40","RenalSite":"S1","RenalMod":"HD","HCV":"")", R"("Success":true,"TKB":"LD02A","RenalBBV":["","",""],)" R"("HBV":"","HCV":"","HIV":"","RenalAccess":"")"},
      {"renal error detail", valid + R"("RenalMod":"ERR")", R"("Success":false,"Errors":[)" R"({"Field":"RenalMod","Message":"UZ14 - Renal (NRD) Error","Value":"ERR","Index":""}],)" R"("TKB":"UZ01Z","RenalBBV":["","",""],"HBV":"","HCV":"","HIV":"","RenalAccess":"A1")"},
      {"error group of another detail: no TKB, no error", valid + R"("RenalMod":"UNK")", R"("Success":true,"RenalBBV":["","",""],"HBV":"","HCV":"","HIV":"","RenalAccess":"A1")"},
      {"no trigger: successful without a TKB", valid + R"("RenalMod":"NONE")", R"("Success":true,"RenalBBV":["","",""],"HBV":"","HCV":"","HIV":"","RenalAccess":"A1")"},
      {"invalid record: the match is not taken", valid + R"("RenalMod":"HD","HIV":"MAYBE")", R"("Success":false,"Errors":[)" R"({"Field":"HIV","Message":"is invalid","Value":"MAYBE","Index":""}],)" R"("TKB":"UZ01Z","RenalBBV":["","","MAYBE"],)" R"("HBV":"","HCV":"","HIV":"MAYBE","RenalAccess":"A1")"},
      {"invalid record still reports a renal error", R"("RenalSite":"S1","RenalAccess":"A1","RenalMod":"ERR")", R"("Success":false,"Errors":[)" R"({"Field":"Age","Message":"is blank","Value":"","Index":""},)" R"({"Field":"RenalMod","Message":"UZ14 - Renal (NRD) Error","Value":"ERR","Index":""}],)" R"("TKB":"UZ01Z","RenalBBV":["","",""],"HBV":"","HCV":"","HIV":"","RenalAccess":"A1")"},
      {"required items in check order", R"("RenalMod":"XX","RenalAccess":"Z9")", R"("Success":false,"Errors":[)" R"({"Field":"Age","Message":"is blank","Value":"","Index":""},)" R"({"Field":"RenalMod","Message":"is invalid","Value":"XX","Index":""},)" R"({"Field":"RenalSite","Message":"is blank","Value":"","Index":""},)" R"({"Field":"RenalAccess","Message":"is invalid","Value":"Z9","Index":""}],)" R"("TKB":"UZ01Z","RenalBBV":["","",""],"HBV":"","HCV":"","HIV":"","RenalAccess":"Z9")"},
  };
  // clang-format on
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool success = c.output.find(R"("Success":true)") != std::string::npos;
    EXPECT_EQ(Group(EpisodesRequest("NRD", {c.input}, kEchoed)),
              HiddenSpellResponse(success, {"{" + c.output + "}"}));
  }
}

// The markers are appended to a list sent under the derived item's name: its elements stay in
// front, and the rules read them there.
TEST_F(RenalProcessorTest, SuppliedVirusListStaysInFront) {
  EXPECT_EQ(
      Group(EpisodesRequest(
          "NRD", {std::string(kValid) + R"("RenalMod":"HD","HCV":"POS","RenalBBV":["NEG"])"},
          kEchoed)),
      HiddenSpellResponse(true, {R"({"Success":true,"TKB":"LD02A","RenalBBV":["NEG","POS","",""],)"
                                 R"("HBV":"","HCV":"POS","HIV":"","RenalAccess":"A1"})"}));
}

TEST_F(RenalProcessorTest, OneFailedRecordFailsOnlyTheSpell) {
  EXPECT_EQ(Group(EpisodesRequest("NRD",
                                  {std::string(kValid) + R"("Id":"a","RenalMod":"HD")",
                                   std::string(kValid) + R"("Id":"b","RenalMod":"ERR")"},
                                  kEchoed)),
            HiddenSpellResponse(
                false, {R"({"Id":"a","Success":true,"TKB":"LD02A","RenalBBV":["","",""],)"
                        R"("HBV":"","HCV":"","HIV":"","RenalAccess":"A1"})",
                        R"({"Id":"b","Success":false,"Errors":[)"
                        R"({"Field":"RenalMod","Message":"UZ14 - Renal (NRD) Error","Value":"ERR",)"
                        R"("Index":""}],"TKB":"UZ01Z","RenalBBV":["","",""],)"
                        R"("HBV":"","HCV":"","HIV":"","RenalAccess":"A1"})"}));
}

TEST_F(RenalProcessorTest, SpellWithoutRecordsIsNotSuccessful) {
  EXPECT_EQ(Group(EpisodesRequest("NRD", {}, kEchoed)), HiddenSpellResponse(false, {}));
}

TEST(RenalProcessorStateTest, ReportsMissingInitialisation) {
  const char kNotInitialised[] = "Renal Processor has not been initalised";
  RenalProcessor never;
  Spell spell;
  spell.success = true;
  spell.episodes.emplace_back();
  EXPECT_FALSE(never.Process(spell));
  EXPECT_FALSE(spell.success);
  ASSERT_EQ(spell.errors.size(), 1u);
  EXPECT_EQ(spell.errors[0].field, "PLUGIN");
  EXPECT_EQ(spell.errors[0].value, kNotInitialised);
  EXPECT_EQ(spell.errors[0].message, kBackwardsCompatibility);
  EXPECT_TRUE(spell.episodes[0].Texts().empty());

  // A later initialisation that fails (here already at the rule engine, before the trigger
  // table is looked up) forgets the table of an earlier one.
  RenalProcessor mode;
  ReferenceDataStore store;
  TestDataSet good = RenalData();
  ASSERT_TRUE(good.LoadInto(&store));
  ASSERT_TRUE(mode.Initialise(store));
  TestDataSet bad;
  ASSERT_TRUE(bad.LoadInto(&store));
  EXPECT_FALSE(mode.Initialise(store));
  Spell later;
  later.episodes.emplace_back();
  EXPECT_FALSE(mode.Process(later));
  ASSERT_EQ(later.errors.size(), 1u);
  EXPECT_EQ(later.errors[0].value, kNotInitialised);
}

TEST(RenalProcessorStateTest, NotInitialisedThroughThePlugin) {
  TestDataSet data;
  data.List("Approach", "X", 1).List("Site", "Y", 1);
  EXPECT_FALSE(data.Prepare());
  EXPECT_EQ(Group(R"({"Group":"NRD","Spell":{"Episodes":[{"Id":"1","RenalMod":"HD"}]}})"),
            R"({"Success":false,"Errors":[)"
            R"({"Field":"PLUGIN","Message":"Renal Processor has not been initalised",)"
            R"("Value":"","Index":"","Section":"episode"},)"
            R"({"Field":"PLUGIN","Message":"Internal grouping processor error",)"
            R"("Value":"","Index":"","Section":"episode"}],)"
            R"("Episodes":[{"Id":"1","Success":false}]})");
}

TEST(RenalProcessorStateTest, FieldListsAreReplacedAtEachInitialisation) {
  RenalProcessor mode;
  ReferenceDataStore store;
  TestDataSet data = RenalData();
  ASSERT_TRUE(data.LoadInto(&store));
  ASSERT_TRUE(mode.Initialise(store));
  ASSERT_TRUE(mode.Initialise(store));
  EXPECT_EQ(*mode.InputEpisodeFields(),
            (FieldList{"RenalMod", "RenalSite", "RenalAccess", "HBV", "HCV", "HIV", "Age"}));
  EXPECT_EQ(*mode.OutputEpisodeFields(), FieldList{"TKB"});
  EXPECT_TRUE(mode.InputSpellFields()->empty());
  EXPECT_TRUE(mode.OutputSpellFields()->empty());
}

}  // namespace
}  // namespace tkb
