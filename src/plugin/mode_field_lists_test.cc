// The field lists of the modes whose spell lists are empty: set by a successful initialisation
// only, so a mode whose first initialisation failed publishes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "modes/critical_care/acc_processor.h"
#include "modes/critical_care/ncc_processor.h"
#include "modes/critical_care/pcc_processor.h"
#include "modes/other/em_processor.h"
#include "modes/other/nac_processor.h"
#include "modes/other/renal_processor.h"
#include "refdata/reference_data_store.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

struct ModeCase {
  const char* name;
  std::function<std::unique_ptr<IModeProcessor>()> make;
  FieldList outputEpisode;
  FieldList inputEpisode;
};

template <typename Mode>
std::unique_ptr<IModeProcessor> Make() {
  return std::make_unique<Mode>();
}

void ExpectLists(const IModeProcessor& mode, const FieldList& outputEpisode,
                 const FieldList& inputEpisode) {
  EXPECT_EQ(*mode.OutputEpisodeFields(), outputEpisode);
  EXPECT_EQ(*mode.InputEpisodeFields(), inputEpisode);
  EXPECT_TRUE(mode.OutputSpellFields()->empty());
  EXPECT_TRUE(mode.InputSpellFields()->empty());
}

TEST(ModeFieldListsTest, SetOnlyBySuccessfulInitialisation) {
  const ModeCase cases[] = {
      {"ACC",
       Make<ACCProcessor>,
       {"TKB", "Calc_CC_Days", "Flag"},
       {"ACC_CCUF", "BCSD", "ACSD", "BRSD", "ARSD", "RSD", "NSD", "DSD", "LSD", "CCL2D", "CCL3D",
        "CC_Start_Date", "CC_Discharge_Date"}},
      {"PCC",
       Make<PCCProcessor>,
       {"TKB"},
       {"PROCODET", "CCDate", "DISDATE", "DISMETH", "PCC_CCUF", "CCAC", "Procedure", "Diagnosis"}},
      {"NCC",
       Make<NCCProcessor>,
       {"TKB"},
       {"PROCODET", "CCDate", "DISDATE", "NCC_CCUF", "Age_days", "DISMETH", "GestLen", "PerWt",
        "CCAC"}},
      {"EM", Make<EMProcessor>, {"TKB"}, {"Age", "AEPatGroup", "Invest", "Treat"}},
      {"NAC",
       Make<NACProcessor>,
       {"TKB", "GroupingMethodFlag", "DGVP", "ALT_TKB", "UnbundledTKB"},
       {"Age", "SEX", "MAINSPEF", "TRETSPEF", "FIRSTATT", "Procedure"}},
      {"NRD",
       Make<RenalProcessor>,
       {"TKB"},
       {"RenalMod", "RenalSite", "RenalAccess", "HBV", "HCV", "HIV", "Age"}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<IModeProcessor> mode = c.make();
    ReferenceDataStore store;
    TestDataSet failing = TestDataSet::WithoutModeTables();
    ASSERT_TRUE(failing.LoadInto(&store));
    EXPECT_FALSE(mode->Initialise(store));
    ExpectLists(*mode, {}, {});

    TestDataSet complete = TestDataSet::WithModeBasics();
    ASSERT_TRUE(complete.LoadInto(&store));
    EXPECT_TRUE(mode->Initialise(store));
    ExpectLists(*mode, c.outputEpisode, c.inputEpisode);

    // A later failure stops before the lists: those of the last success stay.
    ASSERT_TRUE(failing.LoadInto(&store));
    EXPECT_FALSE(mode->Initialise(store));
    ExpectLists(*mode, c.outputEpisode, c.inputEpisode);
  }
}

}  // namespace
}  // namespace tkb
