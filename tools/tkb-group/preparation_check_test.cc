#include "preparation_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/test_data_set.h"

namespace tkbtool {
namespace {

using tkb::TestDataSet;

// Each fault a data folder can have, with the words every host reports for it; {folder} stands
// for the folder.
TEST(PreparationProblemTest, NamesTheExactCause) {
  const struct {
    const char* name;
    bool basics;  // on the modes' basics, else on an empty data set
    void (*spoil)(TestDataSet*);
    const char* key;  // the data is enciphered with the build's key; "" keeps that
    const char* problem;
  } cases[] = {
      // clang-format off
      {"prepares", true, [](TestDataSet*) {}, "", ""},
      {"a missing file", true, [](TestDataSet* d) { d->Omit(TestDataSet::kCombination); }, "",
       "the reference data file {folder}Combination.csv.enc is missing; give a folder with all six tables, as tkb-pack build writes it"},
      {"a rule naming a missing list", false,
       [](TestDataSet* d) { d->Rule("R", "True", "", "", "", "", "").Rule("R", "DataItemInList", "Diagnosis", "1", "1", "", "NoList"); }, "",
       "the reference data in {folder} did not prepare: row 2 of RuleDefs.csv.enc names the list \"NoList\", which Lists.csv.enc does not hold (InputRules - Rule list missing from list database)"},
      {"a trigger naming a missing rule list", false,
       [](TestDataSet* d) { d->Rule("R", "True", "", "", "", "", "").Trigger("EM", "AEPatGroup", "01", "R", "VB01Z", "R", "").Trigger("EM", "AEPatGroup", "02", "R", "VB01Z", "NoGate", ""); }, "",
       "the reference data in {folder} did not prepare: row 3 of TriggerAndRulesToTkb.csv.enc names the rule list \"NoGate\", which RuleDefs.csv.enc does not hold (ImportTriggers  - Rule missing from table)"},
      {"a wrong key", true, [](TestDataSet*) {}, "another-key",
       "the reference data in {folder} did not prepare: the data key does not fit the data ({folder}Lists.csv.enc does not decipher to text with it); give the key the data was packed with"},
      {"a table a mode needs", true, [](TestDataSet* d) { d->RawFile(TestDataSet::kTriggers, ""); }, "",
       "the reference data in {folder} did not prepare: the ACC grouping mode needs the trigger table \"ACC1\", \"ACC_CCUF\" in TriggerAndRulesToTkb.csv.enc, which the data lacks"},
      {"a trigger value a mode needs", true, [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "Core7,").Trigger("Core7", "Default", "1", "Never", "-", "Default", ""); }, "",
       "the reference data in {folder} did not prepare: the APC grouping mode needs the trigger value \"0\" of the trigger table \"Core7\", \"Default\" in TriggerAndRulesToTkb.csv.enc, which the data lacks"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDataSet data = c.basics ? TestDataSet::WithModeBasics() : TestDataSet();
    c.spoil(&data);
    const std::string folder = data.Write();
    std::string expected = c.problem;
    for (size_t at; (at = expected.find("{folder}")) != std::string::npos;) {
      expected.replace(at, 8, folder);
    }
    EXPECT_EQ(PreparationProblem(folder, c.key, "--data PACKED/"), expected);
  }
}

TEST(PreparationProblemTest, AFolderInATablesPlaceAndAFolderOfPlaintextTables) {
  TestDataSet data = TestDataSet::WithModeBasics();
  const std::string folder = data.Omit(TestDataSet::kLists).Write();
  ASSERT_EQ(mkdir((folder + "Lists.csv.enc").c_str(), 0700), 0);
  EXPECT_EQ(PreparationProblem(folder, "", "--data PACKED/"),
            "the reference data file " + folder + "Lists.csv.enc cannot be read: it is a folder");

  const std::string plaintext = std::string(TKB_SOURCE_DIR) + "data/sample/";
  EXPECT_EQ(PreparationProblem(plaintext, "", "PACKED/ as the data folder"),
            plaintext +
                " holds plaintext reference tables, not the enciphered ones the plug-in reads: "
                "pack them with `tkb-pack build " +
                plaintext + " PACKED/` and give PACKED/ as the data folder");
}

}  // namespace
}  // namespace tkbtool
