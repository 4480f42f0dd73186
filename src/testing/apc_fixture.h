// Test support for the admitted-care tests that drive the plug-in end to end: the fixture data,
// an episode and a spell that pass every check of it, and a fixture that prepares the plug-in
// over that data. Requests are built and responses read with the shared builder and reader.
#ifndef TKBGROUP_TESTING_APC_FIXTURE_H_
#define TKBGROUP_TESTING_APC_FIXTURE_H_

#include <string>
#include <vector>

#include "testing/plugin_client.h"
#include "testing/request_builder.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace apc_test {

// An "APC" request for `spell` with `episodes`, asking for the extra items named.
inline std::string ApcRequest(const JsonRecord& spell, const std::vector<JsonRecord>& episodes,
                              const std::vector<std::string>& extraSpellItems = {},
                              const std::vector<std::string>& extraEpisodeItems = {}) {
  Request request("APC");
  request.Spell(spell).Episodes(episodes);
  if (!extraSpellItems.empty()) request.ExtraSpellItems(extraSpellItems);
  if (!extraEpisodeItems.empty()) request.ExtraEpisodeItems(extraEpisodeItems);
  return request.Text();
}

// An episode that passes every check of the fixture data and groups by its primary diagnosis.
inline JsonRecord BaseEpisode(const std::string& id, const std::vector<std::string>& diagnoses) {
  return JsonRecord()
      .Set("Id", id)
      .Set("PROCODET", "RX1")
      .Set("Age", "40")
      .Set("SEX", "1")
      .Set("CLASSPAT", "1")
      .Set("ADMISORC", "19")
      .Set("ADMIMETH", "11")
      .Set("DISDEST", "19")
      .Set("DISMETH", "1")
      .Set("MAINSPEF", "100")
      .Set("TRETSPEF", "100")
      .Set("EpiDur", "5")
      .List("Diagnosis", diagnoses);
}

// BaseEpisode(id, diagnoses) with `changes` applied and the procedures given, if any.
inline JsonRecord BaseEpisode(const std::string& id, const std::vector<std::string>& diagnoses,
                              const std::vector<std::string>& procedures,
                              const Changes& changes = {}) {
  JsonRecord episode = Changed(BaseEpisode(id, diagnoses), changes);
  if (!procedures.empty()) episode.List("Procedure", procedures);
  return episode;
}

inline JsonRecord BaseSpell() { return JsonRecord().Set("Id", "S1"); }

// The fixture data of the end-to-end tests, on top of the mode basics. Codes:
//   diagnoses D100 (DiagHier 10), D200 and D300 (20) group to DD10A, DD20A, DD30A; A100, A200
//   group to DA10A, DA20A and have no DiagHier value; T100 (DiagHier 30) is a trauma trigger
//   (TT10A; as a diagnosis DT10A), T200 one without a DiagHier value (TT20A, DT20A) and TU00 a
//   chapter "U" one; N100 and N200 are in "PNCO"; DU01 gives the
//   diagnosis error UZ01 anywhere, DS01 to DS04 the errors UZ01 to UZ04 on a merged spell only;
//   secondaries B100 / B1U0 trigger burns BB10A / "UZ01Z" with UZ15, X100 / X1U0 the global
//   exceptions EE10A / UZ03Z; on a merged spell BS00 triggers burns "UZ01Z" with UZ15 and XS00
//   the global exception UZ04Z.
//   procedures P100 (ProcHier 3), P200 (2), P300 (5) group to PP10A, PP20A, PP30A; PU00 (3) to
//   UZ02Z; P500 (1) to PP50A with the error UZ05; PS05 and PS06 (1) give UZ05 and UZ06 on a
//   merged spell only; C100 combines into C1X0 (1), which groups to PC10A; PX01 triggers the
//   unbundled outcome "UZ01Z", PY01 and PY02 the unbundled TKBs UA01A and UC01A.
//   PBC: D100 gives PBC01A, D200 PBC20A. BP: DD10A gives BP10, DD20A BP20, PC10A BP21 when the
//   received procedures hold C100.
inline TestDataSet ApcData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("SEX", std::vector<std::string>{"1", "2"})
      .List("BurnDiag", "B100", 1)
      .List("BurnDiagU", "B1U0", 1)
      .List("ExceptDiag", "X100", 1)
      .List("ExceptDiagU", "X1U0", 1)
      .List("BurnSpell", "BS00", 1)
      .List("ExceptSpell", "XS00", 1)
      .List("Two", "2", 1)
      .List("ReceivedC100", "C100", 1)
      .List("ProcHier", "P100", 3)
      .List("ProcHier", "P200", 2)
      .List("ProcHier", "P300", 5)
      .List("ProcHier", "PU00", 3)
      .List("ProcHier", "P500", 1)
      .List("ProcHier", "PS05", 1)
      .List("ProcHier", "PS06", 1)
      .List("ProcHier", "C1X0", 1)
      .List("DiagHier", "D100", 10)
      .List("DiagHier", "D200", 20)
      .List("DiagHier", "D300", 20)
      .List("DiagHier", "T100", 30)
      .List("PNCO", "N100", 1)
      .List("PNCO", "N200", 1)
      .Rule("HasBurn", "DataItemInList", "Diagnosis", "1", "9", "0", "BurnDiag")
      .Rule("HasBurnU", "DataItemInList", "Diagnosis", "1", "9", "0", "BurnDiagU")
      .Rule("HasExcept", "DataItemInList", "Diagnosis", "1", "9", "0", "ExceptDiag")
      .Rule("HasExceptU", "DataItemInList", "Diagnosis", "1", "9", "0", "ExceptDiagU")
      .Rule("Merged", "DataItemInList", "EpiCount", "1", "1", "0", "Two")
      .Rule("MergedBurnU", "DataItemInList", "EpiCount", "1", "1", "0", "Two")
      .Rule("MergedBurnU", "DataItemInList", "Diagnosis", "1", "9", "0", "BurnSpell")
      .Rule("MergedExceptU", "DataItemInList", "EpiCount", "1", "1", "0", "Two")
      .Rule("MergedExceptU", "DataItemInList", "Diagnosis", "1", "9", "0", "ExceptSpell")
      .Rule("HasReceivedC100", "DataItemInList", "Procedure", "1", "9", "0", "ReceivedC100");
  const char* diagnoses[][2] = {{"D100", "DD10A"}, {"D200", "DD20A"}, {"D300", "DD30A"},
                                {"A100", "DA10A"}, {"A200", "DA20A"}, {"T100", "DT10A"},
                                {"T200", "DT20A"}, {"N100", "DN10A"}};
  for (const auto& [code, tkb] : diagnoses) {
    data.Trigger("Core1", "ICD", code, "Default", tkb, "Default", "");
  }
  data.Trigger("Core1", "ICD", "DU01", "Default", "UZ01Z", "Default", "UZ01");
  const char* mergedOnly[][2] = {
      {"DS01", "UZ01"}, {"DS02", "UZ02"}, {"DS03", "UZ03"}, {"DS04", "UZ04"}};
  for (const auto& [code, detail] : mergedOnly) {
    data.Trigger("Core1", "ICD", code, "Merged", "UZ01Z", "Default", detail)
        .Trigger("Core1", "ICD", code, "Default", "DS10A", "Default", "");
  }
  data.Trigger("Core1", "OPCS", "P100", "Default", "PP10A", "Default", "")
      .Trigger("Core1", "OPCS", "P200", "Default", "PP20A", "Default", "")
      .Trigger("Core1", "OPCS", "P300", "Default", "PP30A", "Default", "")
      .Trigger("Core1", "OPCS", "PU00", "Default", "UZ02Z", "Default", "")
      .Trigger("Core1", "OPCS", "P500", "Default", "PP50A", "Default", "UZ05")
      .Trigger("Core1", "OPCS", "PS05", "Merged", "PP55A", "Default", "UZ05")
      .Trigger("Core1", "OPCS", "PS05", "Default", "PP56A", "Default", "")
      .Trigger("Core1", "OPCS", "PS06", "Merged", "UZ01Z", "Default", "UZ06")
      .Trigger("Core1", "OPCS", "PS06", "Default", "PP66A", "Default", "")
      .Trigger("Core1", "OPCS", "C1X0", "Default", "PC10A", "Default", "")
      .Trigger("Core4", "ICD", "T100", "Default", "TT10A", "Default", "")
      .Trigger("Core4", "ICD", "T200", "Default", "TT20A", "Default", "")
      .Trigger("Core4", "ICD", "TU00", "Default", "UZ01Z", "Default", "")
      .Trigger("Core7", "Default", "0", "HasBurn", "BB10A", "Default", "")
      .Trigger("Core7", "Default", "0", "HasBurnU", "UZ01Z", "Default", "UZ15")
      .Trigger("Core7", "Default", "0", "MergedBurnU", "UZ01Z", "Default", "UZ15")
      .Trigger("Core5", "Default", "0", "HasExcept", "EE10A", "Default", "")
      .Trigger("Core5", "Default", "0", "HasExceptU", "UZ03Z", "Default", "")
      .Trigger("Core5", "Default", "0", "MergedExceptU", "UZ04Z", "Default", "")
      .Trigger("PBC1", "ICD", "D100", "Default", "01A", "Default", "")
      .Trigger("PBC1", "ICD", "D200", "Default", "20A", "Default", "")
      .Trigger("ABP1", "TKB7", "DD10A", "Default", "BP10", "Default", "")
      .Trigger("ABP1", "TKB7", "DD20A", "Default", "BP20", "Default", "")
      .Trigger("ABP1", "TKB7", "PC10A", "HasReceivedC100", "BP21", "Default", "")
      .Trigger("Uassess", "OPCS", "PX01", "Default", "UZ01Z", "Default", "")
      .Trigger("Uassess", "OPCS", "PY01", "Default", "UA01A", "Default", "")
      .Trigger("UChem1", "OPCS", "PY02", "Default", "UC01A", "Default", "")
      .Combination("C100", "Default", "C1X0");
  return data;
}

// Prepares the plug-in over ApcData() before each test.
using PreparedApcTest = PreparedTest<ApcData>;

}  // namespace apc_test
}  // namespace tkb

#endif  // TKBGROUP_TESTING_APC_FIXTURE_H_
