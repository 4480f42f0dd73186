// The field lists of the modes whose spell lists are empty: set by a successful initialisation
// only, so a mode whose first initialisation failed publishes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "modes/apc/apc_processor.h"
#include "modes/critical_care/acc_processor.h"
#include "modes/critical_care/ncc_processor.h"
#include "modes/critical_care/pcc_processor.h"
#include "modes/other/em_processor.h"
#include "modes/other/nac_processor.h"
#include "modes/other/renal_processor.h"
#include "records/field_types.h"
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
  // clang-format off
  const ModeCase cases[] = {
      {"ACC", Make<ACCProcessor>, {"TKB", "Calc_CC_Days", "Flag"}, {"ACC_CCUF", "BCSD", "ACSD", "BRSD", "ARSD", "RSD", "NSD", "DSD", "LSD", "CCL2D", "CCL3D", "CC_Start_Date", "CC_Discharge_Date"}},
      {"PCC", Make<PCCProcessor>, {"TKB"}, {"PROCODET", "CCDate", "DISDATE", "DISMETH", "PCC_CCUF", "CCAC", "Procedure", "Diagnosis"}},
      {"NCC", Make<NCCProcessor>, {"TKB"}, {"PROCODET", "CCDate", "DISDATE", "NCC_CCUF", "Age_days", "DISMETH", "GestLen", "PerWt", "CCAC"}},
      {"EM", Make<EMProcessor>, {"TKB"}, {"Age", "AEPatGroup", "Invest", "Treat"}},
      {"NAC", Make<NACProcessor>, {"TKB", "GroupingMethodFlag", "DGVP", "ALT_TKB", "UnbundledTKB"}, {"Age", "SEX", "MAINSPEF", "TRETSPEF", "FIRSTATT", "Procedure"}},
      {"NRD", Make<RenalProcessor>, {"TKB"}, {"RenalMod", "RenalSite", "RenalAccess", "HBV", "HCV", "HIV", "Age"}},
  };
  // clang-format on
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

// What a mode lists is written into responses and published in the schema by its type, so every
// name must be a data item of the vocabulary.
TEST(ModeFieldListsTest, EveryListedNameIsACataloguedDataItem) {
  const std::pair<const char*, std::function<std::unique_ptr<IModeProcessor>()>> modes[] = {
      {"APC", Make<APCProcessor>},   {"ACC", Make<ACCProcessor>}, {"PCC", Make<PCCProcessor>},
      {"NCC", Make<NCCProcessor>},   {"EM", Make<EMProcessor>},   {"NAC", Make<NACProcessor>},
      {"NRD", Make<RenalProcessor>},
  };
  ReferenceDataStore store;
  TestDataSet data = TestDataSet::WithModeBasics();
  ASSERT_TRUE(data.LoadInto(&store));
  for (const auto& [name, make] : modes) {
    SCOPED_TRACE(name);
    std::unique_ptr<IModeProcessor> mode = make();
    ASSERT_TRUE(mode->Initialise(store));
    for (const FieldList* list : {mode->InputSpellFields(), mode->InputEpisodeFields(),
                                  mode->OutputSpellFields(), mode->OutputEpisodeFields()}) {
      ASSERT_NE(list, nullptr);
      for (const std::string& item : *list) EXPECT_NE(TypeOf(item), FieldType::kNone) << item;
    }
    EXPECT_FALSE(mode->InputEpisodeFields()->empty());
    EXPECT_FALSE(mode->OutputEpisodeFields()->empty());
  }
}

}  // namespace
}  // namespace tkb
