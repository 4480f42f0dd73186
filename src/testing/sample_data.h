// Test support over the bundled sample data: its plaintext tables loaded through TestDataSet (so
// the real enciphering and loading path runs and tests may add rows), and one well-formed episode
// per mode that the sample data groups. Include it from tests only (it reads TKB_SOURCE_DIR).
#ifndef TKBGROUP_TESTING_SAMPLE_DATA_H_
#define TKBGROUP_TESTING_SAMPLE_DATA_H_

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "refdata/reference_tables.h"
#include "testing/test_data_set.h"

namespace tkb {

// Every row of data/sample/*.csv (the header lines of the two tables that have one are left to
// TestDataSet, which writes its own).
inline TestDataSet SampleTables() {
  TestDataSet data;
  for (int table = 0; table < TestDataSet::kTableCount; ++table) {
    std::ifstream in(std::string(TKB_SOURCE_DIR) + "data/sample/" + PlaintextTableFileName(table),
                     std::ios::binary);
    std::string line;
    bool header = table == TestDataSet::kTriggers || table == TestDataSet::kCombination;
    while (std::getline(in, line)) {
      if (!header) data.Line(static_cast<TestDataSet::Table>(table), line);
      header = false;
    }
  }
  return data;
}

// A mode and one episode of it (a JSON object) that validates and groups over the sample data.
struct ModeEpisode {
  const char* group;
  const char* episode;
};

// Names the mode in test output.
inline void PrintTo(const ModeEpisode& mode, std::ostream* out) { *out << mode.group; }

inline const std::vector<ModeEpisode>& EveryModeEpisode() {
  static const std::vector<ModeEpisode> kEpisodes = {
      {"APC", R"({"Id":"1","PROCODET":"RX1","Age":"76","SEX":"1","CLASSPAT":"1","ADMISORC":"19",)"
              R"("ADMIMETH":"21","DISDEST":"19","DISMETH":"1","MAINSPEF":"300","TRETSPEF":"300",)"
              R"("EpiDur":"6","Diagnosis":["J189","E119"],"Procedure":["H011"]})"},
      {"ACC",
       R"({"Id":"1","ACC_CCUF":"01","CC_Start_Date":"20190101","CC_Discharge_Date":"20190103",)"
       R"("BRSD":"0","ARSD":"2","CCL2D":"0","CCL3D":"3"})"},
      {"PCC",
       R"({"Id":"1","PROCODET":"RX1","CCDate":"20190301","DISDATE":"20190301","DISMETH":"1",)"
       R"("PCC_CCUF":"01","CCAC":["03","07"],"Diagnosis":["J189"]})"},
      {"NCC",
       R"({"Id":"1","PROCODET":"RX1","CCDate":"20190301","DISDATE":"20190310","NCC_CCUF":"11",)"
       R"("Age_days":"5","DISMETH":"1","GestLen":"39","PerWt":"3.2","CCAC":["02"]})"},
      {"NAC", R"({"Id":"1","Age":"52","SEX":"2","MAINSPEF":"100","TRETSPEF":"100","FIRSTATT":"1",)"
              R"("Procedure":["H251"]})"},
      {"EM", R"({"Id":"1","Age":"34","AEPatGroup":"10","Invest":["01"],"Treat":["02"]})"},
      {"NRD", R"({"Id":"1","Age":"67","RenalMod":"01","RenalSite":"1","RenalAccess":"AVF",)"
              R"("HBV":"NEG","HCV":"NEG","HIV":"NEG"})"},
  };
  return kEpisodes;
}

}  // namespace tkb

#endif  // TKBGROUP_TESTING_SAMPLE_DATA_H_
