#include "modes/other/nac_processor.h"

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

// Procedure codes by role:
//   X621 .. X628  "X62" codes; ProcHier ranks 5, 9, 9, 9, -1, none; M01 (rank 20) outranks them
//                 all and triggers nothing, so the procedure step leaves "ProcTKB" empty;
//   K01           dominant (rank 30) and a "Core1" trigger: gives "ProcTKB";
//   A02 + B02     combine into K01;
//   A01, R+1, H01, D05, D06, D07  unbundled triggers;
//   C01, C02, D01, T01, T02, N01  unbundled triggers of the categories the codes above leave out;
//   Q01 .. Q08    each in two neighbouring unbundled categories (in the order the mode tries
//                 them: Q01 in Uassess and UChem1, ..., Q08 in Urehab and URenal), giving "UQnnE"
//                 in the earlier one and "UQnnL" in the later one;
//   Q09           in Uassess for women only ("UQ09E") and in URenal ("UQ09L");
//   Q10           in URad ("UQ10E") and in URadiot1, there "UZ01Z" with the detail "UZ05".
TestDataSet NacData() {
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Validation("Age", Texts{"40", "5"})
      .Validation("SEX", Texts{"1", "2"})
      .Validation("MAINSPEF", Texts{"100", "300", "301"})
      .Validation("TRETSPEF", Texts{"100", "320", "321"})
      .Validation("FIRSTATT", Texts{"1", "2", "3", "4", "5"})
      .Validation("OPCS",
                  Texts{"X621", "X622", "X623", "X624", "X625", "X626", "X627", "X628", "M01",
                        "K01", "A02", "B02", "A01", "R+1", "H01", "D05", "D06", "D07", "Y1"})
      .Validation("OPCS", Texts{"C01", "C02", "D01", "T01", "T02", "N01", "Q01", "Q02", "Q03",
                                "Q04", "Q05", "Q06", "Q07", "Q08", "Q09", "Q10"})
      .List("Approach", "Y1", 1)
      .List("ProcHier", "X621", 5)
      .List("ProcHier", "X624", 9)
      .List("ProcHier", "X625", 9)
      .List("ProcHier", "X626", 9)
      .List("ProcHier", "X627", -1)
      .List("ProcHier", "M01", 20)
      .List("ProcHier", "K01", 30)
      .List("ChildAges", "5", 1)
      .List("Women", "2", 1)
      .List("NextB02", "B02", 1)
      .Rule("Child", "DataItemInList", "Age", "1", "1", "0", "ChildAges")
      .Rule("Woman", "DataItemInList", "SEX", "1", "1", "0", "Women")
      .Rule("NextIsB02", "NextDataItemInList", "Procedure", "1", "1", "0", "NextB02")
      .Combination("A02", "NextIsB02", "K01")
      .Trigger("Core1", "OPCS", "K01", "Default", "FZ11A", "Default", "")
      .Trigger("Core1", "OPCS", "X621", "Default", "WH01A", "Default", "")
      .Trigger("Core1", "OPCS", "X624", "Default", "WH04A", "Default", "")
      .Trigger("Core1", "OPCS", "X625", "Default", "WH05A", "Default", "")
      .Trigger("Core1", "OPCS", "X626", "Woman", "WH06A", "Default", "")
      .Trigger("Core1", "OPCS", "X627", "Default", "WH07A", "Default", "")
      .Trigger("Core1", "OPCS", "X628", "Default", "WH08A", "Default", "")
      .Trigger("Core5", "Default", "0", "Child", "WF99C", "Default", "")
      .Trigger("Core6", "MAINSPEF", "300", "Default", "WF300", "Default", "")
      .Trigger("Core6", "MAINSPEF", "301", "Default", "UZ01Z", "Default", "")
      .Trigger("Uassess", "OPCS", "A01", "Default", "UA01A", "Default", "")
      .Trigger("URad", "OPCS", "R+1", "Default", "UR01A", "Default", "")
      .Trigger("Urehab", "OPCS", "H01", "Default", "UH01A", "Default", "")
      .Trigger("UDrugs", "OPCS", "D05", "Default", "UZ01Z", "Default", "UZ05")
      .Trigger("URenal", "OPCS", "D06", "Default", "UZ01Z", "Default", "UZ06")
      .Trigger("UChem1", "OPCS", "D07", "Default", "UZ01Z", "Default", "UZ07")
      .Trigger("UChem1", "OPCS", "C01", "Default", "UC01A", "Default", "")
      .Trigger("UChem2", "OPCS", "C02", "Default", "UC02A", "Default", "")
      .Trigger("UDrugs", "OPCS", "D01", "Default", "UD01A", "Default", "")
      .Trigger("URadiot1", "OPCS", "T01", "Default", "UT01A", "Default", "")
      .Trigger("URadiot2", "OPCS", "T02", "Default", "UT02A", "Default", "")
      .Trigger("URenal", "OPCS", "N01", "Default", "UN01A", "Default", "")
      .Trigger("Uassess", "OPCS", "Q01", "Default", "UQ01E", "Default", "")
      .Trigger("UChem1", "OPCS", "Q01", "Default", "UQ01L", "Default", "")
      .Trigger("UChem1", "OPCS", "Q02", "Default", "UQ02E", "Default", "")
      .Trigger("UChem2", "OPCS", "Q02", "Default", "UQ02L", "Default", "")
      .Trigger("UChem2", "OPCS", "Q03", "Default", "UQ03E", "Default", "")
      .Trigger("UDrugs", "OPCS", "Q03", "Default", "UQ03L", "Default", "")
      .Trigger("UDrugs", "OPCS", "Q04", "Default", "UQ04E", "Default", "")
      .Trigger("URad", "OPCS", "Q04", "Default", "UQ04L", "Default", "")
      .Trigger("URad", "OPCS", "Q05", "Default", "UQ05E", "Default", "")
      .Trigger("URadiot1", "OPCS", "Q05", "Default", "UQ05L", "Default", "")
      .Trigger("URadiot1", "OPCS", "Q06", "Default", "UQ06E", "Default", "")
      .Trigger("URadiot2", "OPCS", "Q06", "Default", "UQ06L", "Default", "")
      .Trigger("URadiot2", "OPCS", "Q07", "Default", "UQ07E", "Default", "")
      .Trigger("Urehab", "OPCS", "Q07", "Default", "UQ07L", "Default", "")
      .Trigger("Urehab", "OPCS", "Q08", "Default", "UQ08E", "Default", "")
      .Trigger("URenal", "OPCS", "Q08", "Default", "UQ08L", "Default", "")
      .Trigger("Uassess", "OPCS", "Q09", "Woman", "UQ09E", "Default", "")
      .Trigger("URenal", "OPCS", "Q09", "Default", "UQ09L", "Default", "")
      .Trigger("URad", "OPCS", "Q10", "Default", "UQ10E", "Default", "")
      .Trigger("URadiot1", "OPCS", "Q10", "Default", "UZ01Z", "Default", "UZ05")
      .Trigger("USPC2", "TRETSPEF", "320", "Default", "SN320", "Default", "")
      .Trigger("USPC2", "TRETSPEF", "321", "Default", "UZ99", "Default", "");
  return data;
}

// A consultation whose items are all valid; `members` adds or overrides members (a later member
// of the same name wins).
std::string Consultation(const std::string& members,
                         const std::vector<std::string>& extraItems = {}) {
  return EpisodesRequest("NAC",
                         {R"("Id":"1","Age":"40","SEX":"1","MAINSPEF":"100","TRETSPEF":"100",)"
                          R"("FIRSTATT":"2")" +
                          members},
                         extraItems);
}

std::string Grouped(bool spellSuccess, const std::string& episode) {
  return HiddenSpellResponse(spellSuccess, {R"({"Id":"1",)" + episode + "}"});
}

struct GroupCase {
  const char* name;
  const char* members;  // appended to the valid consultation
  const char* episode;  // the episode's response members after "Id"
  bool spellSuccess;
};

class NACProcessorTest : public PreparedTest<NacData> {
 protected:
  static void RunCases(const std::vector<GroupCase>& cases,
                       const std::vector<std::string>& extraItems = {}) {
    for (const GroupCase& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Group(Consultation(c.members, extraItems)), Grouped(c.spellSuccess, c.episode));
    }
  }
};

TEST_F(NACProcessorTest, ConsultationTableByFirstAttendance) {
  // clang-format off
  const std::vector<GroupCase> cases = {
      {"first attendance 1", R"(,"FIRSTATT":"1")", R"("Success":true,"TKB":"WF01B","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"first attendance 1 with X622", R"(,"FIRSTATT":"1","Procedure":["X622"])", R"("Success":true,"TKB":"WF02B","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"first attendance 3", R"(,"FIRSTATT":"3")", R"("Success":true,"TKB":"WF01D","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"first attendance 3 with X623", R"(,"FIRSTATT":"3","Procedure":["X623"])", R"("Success":true,"TKB":"WF02D","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"first attendance 4", R"(,"FIRSTATT":"4")", R"("Success":true,"TKB":"WF01C","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"first attendance 4 with X622 after another code", R"(,"FIRSTATT":"4","Procedure":["M01","","X622"])", R"("Success":true,"TKB":"WF02C","GroupingMethodFlag":"O","DGVP":"M01","ALT_TKB":"")", true},
      {"first attendance 2", "", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"first attendance 5 with X623", R"(,"FIRSTATT":"5","Procedure":["X623"])", R"("Success":true,"TKB":"WF02A","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"other X62 codes do not count", R"(,"FIRSTATT":"1","Procedure":["X628"])", R"("Success":true,"TKB":"WF01B","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"lower-case codes are upper-cased", R"(,"FIRSTATT":"1","Procedure":["x622"])", R"("Success":true,"TKB":"WF02B","GroupingMethodFlag":"O","ALT_TKB":"")", true},
  };
  // clang-format on
  RunCases(cases);
}

TEST_F(NACProcessorTest, ProcedureCandidatesOutrankTheTable) {
  // clang-format off
  const std::vector<GroupCase> cases = {
      {"the highest X62 rank wins", R"(,"Procedure":["M01","X621","X624"])", R"("Success":true,"TKB":"WH04A","GroupingMethodFlag":"P","DGVP":"M01","ALT_TKB":"")", true},
      {"on equal ranks the first listed wins", R"(,"Procedure":["M01","X625","X624"])", R"("Success":true,"TKB":"WH05A","GroupingMethodFlag":"P","DGVP":"M01","ALT_TKB":"")", true},
      {"rank -1 and unranked X62 codes never win", R"(,"Procedure":["M01","X627","X628"])", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","DGVP":"M01","ALT_TKB":"")", true},
      {"the best X62 code's rules fail", R"(,"Procedure":["M01","X621","X626"])", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","DGVP":"M01","ALT_TKB":"")", true},
      {"the best X62 code's rules hold", R"(,"SEX":"2","Procedure":["M01","X621","X626"])", R"("Success":true,"TKB":"WH06A","GroupingMethodFlag":"P","DGVP":"M01","ALT_TKB":"")", true},
      {"ProcTKB wins over the X62 search", R"(,"Procedure":["X624","K01"])", R"("Success":true,"TKB":"FZ11A","GroupingMethodFlag":"P","DGVP":"K01","ALT_TKB":"")", true},
      {"ProcTKB from a lower-case code", R"(,"Procedure":["k01"])", R"("Success":true,"TKB":"FZ11A","GroupingMethodFlag":"P","DGVP":"K01","ALT_TKB":"")", true},
      {"ProcTKB wins over the default trigger", R"(,"Age":"5","Procedure":["K01"])", R"("Success":true,"TKB":"FZ11A","GroupingMethodFlag":"P","DGVP":"K01","ALT_TKB":"")", true},
      {"the default trigger", R"(,"Age":"5","Procedure":["X622"])", R"("Success":true,"TKB":"WF99C","GroupingMethodFlag":"G","ALT_TKB":"")", true},
      {"combinations rewrite the procedures before grouping", R"(,"Procedure":["A02","B02"])", R"("Success":true,"TKB":"FZ11A","GroupingMethodFlag":"P","DGVP":"K01","ALT_TKB":"")", true},
  };
  // clang-format on
  RunCases(cases);
}

TEST_F(NACProcessorTest, UnbundledAndSpcGroups) {
  // clang-format off
  const std::vector<GroupCase> cases = {
      {"a category match", R"(,"Procedure":["A01"])", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"",)" R"("UnbundledTKB":["UA01A"])", true},
      {"rehabilitation days", R"(,"REHABILITATIONDAYS":"3","Procedure":["H01"])", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"",)" R"("UnbundledTKB":["UH01A*3"])", true},
      {"zero rehabilitation days count one", R"(,"REHABILITATIONDAYS":"0","Procedure":["H01"])", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"",)" R"("UnbundledTKB":["UH01A*1"])", true},
      {"absent rehabilitation days count one", R"(,"Procedure":["H01"])", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"",)" R"("UnbundledTKB":["UH01A*1"])", true},
      {"UZ05: invalid procedure, ungrouped", R"(,"MAINSPEF":"300","Procedure":["A01","D05"])", R"("Success":false,"Errors":[{"Field":"Procedure",)" R"("Message":"UZ05 - Invalid procedure for Casemix grouping purposes",)" R"("Value":"D05","Index":"1"}],)" R"("TKB":"UZ01Z","GroupingMethodFlag":"U","ALT_TKB":"","UnbundledTKB":["UA01A","UZ01Z"])", false},
      {"UZ06: poorly coded procedure, ungrouped", R"(,"Procedure":["D06"])", R"("Success":false,"Errors":[{"Field":"Procedure",)" R"("Message":"UZ06 - Poorly coded procedure for Casemix grouping purposes",)" R"("Value":"D06","Index":"0"}],)" R"("TKB":"UZ01Z","GroupingMethodFlag":"U","ALT_TKB":"","UnbundledTKB":["UZ01Z"])", false},
      {"another detail: the consultation succeeds, the spell does not", R"(,"MAINSPEF":"300","Procedure":["D07"])", R"("Success":true,"TKB":"UZ01Z","GroupingMethodFlag":"U","ALT_TKB":"",)" R"("UnbundledTKB":["UZ01Z"])", false},
      {"SPC days", R"(,"TRETSPEF":"320","SPCDAYS":"4")", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"",)" R"("UnbundledTKB":["SN320*4"])", true},
      {"SPC without days counts one, after the procedure groups", R"(,"TRETSPEF":"320","Procedure":["A01"])", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"",)" R"("UnbundledTKB":["UA01A","SN320*1"])", true},
      {"SPC UZ99 adds nothing", R"(,"TRETSPEF":"321","SPCDAYS":"4")", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"")", true},
  };
  // clang-format on
  RunCases(cases);
}

// The response members of a consultation that the table groups (first attendance "2") and whose
// procedures gave `unbundled`, the members of "UnbundledTKB".
std::string TableGroupedWith(const std::string& unbundled) {
  return R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"","UnbundledTKB":[)" +
         unbundled + "]";
}

TEST_F(NACProcessorTest, EveryUnbundledCategoryIsConsulted) {
  struct Case {
    const char* category;
    const char* code;       // found in that category only
    const char* unbundled;  // the members of "UnbundledTKB"
  };
  const Case cases[] = {
      {"Uassess", "A01", R"("UA01A")"},  {"UChem1", "C01", R"("UC01A")"},
      {"UChem2", "C02", R"("UC02A")"},   {"UDrugs", "D01", R"("UD01A")"},
      {"URad", "R+1", R"("UR01A")"},     {"URadiot1", "T01", R"("UT01A")"},
      {"URadiot2", "T02", R"("UT02A")"}, {"Urehab", "H01", R"("UH01A*1")"},
      {"URenal", "N01", R"("UN01A")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(Group(Consultation(std::string(R"(,"Procedure":[")") + c.code + R"("])")),
              Grouped(true, TableGroupedWith(c.unbundled)));
  }
  // All nine codes of one consultation: one group each, in the order of the procedures.
  EXPECT_EQ(Group(Consultation(
                R"(,"Procedure":["N01","H01","T02","T01","R+1","D01","C02","C01","A01"])")),
            Grouped(true, TableGroupedWith(R"("UN01A","UH01A*1","UT02A","UT01A","UR01A","UD01A",)"
                                           R"("UC02A","UC01A","UA01A")")));
}

TEST_F(NACProcessorTest, CodeInTwoCategoriesTakesTheFirstThatMatches) {
  struct Case {
    const char* name;
    const char* members;    // appended to the valid consultation
    const char* unbundled;  // the members of "UnbundledTKB"
  };
  // Each pair of neighbours in the order of the categories, so that any two categories swapped
  // put some pair the wrong way round.
  // clang-format off
  const Case cases[] = {
      {"Uassess before UChem1", R"(,"Procedure":["Q01"])", R"("UQ01E")"},
      {"UChem1 before UChem2", R"(,"Procedure":["Q02"])", R"("UQ02E")"},
      {"UChem2 before UDrugs", R"(,"Procedure":["Q03"])", R"("UQ03E")"},
      {"UDrugs before URad", R"(,"Procedure":["Q04"])", R"("UQ04E")"},
      {"URad before URadiot1", R"(,"Procedure":["Q05"])", R"("UQ05E")"},
      {"URadiot1 before URadiot2", R"(,"Procedure":["Q06"])", R"("UQ06E")"},
      {"URadiot2 before Urehab: no day count", R"(,"REHABILITATIONDAYS":"3","Procedure":["Q07"])", R"("UQ07E")"},
      {"Urehab before URenal", R"(,"REHABILITATIONDAYS":"3","Procedure":["Q08"])", R"("UQ08E*3")"},
      {"an earlier category whose rules fail is passed over", R"(,"Procedure":["Q09"])", R"("UQ09L")"},
      {"an earlier category whose rules hold", R"(,"SEX":"2","Procedure":["Q09"])", R"("UQ09E")"},
      {"a later UZ01Z is never reached", R"(,"Procedure":["Q10"])", R"("UQ10E")"},
      {"each code stops at its own first category", R"(,"Procedure":["Q08","Q01","Q05"])", R"("UQ08E*1","UQ01E","UQ05E")"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Group(Consultation(c.members)), Grouped(true, TableGroupedWith(c.unbundled)));
  }
}

TEST_F(NACProcessorTest, AlternativeTkbFromMainSpecialty) {
  // clang-format off
  const std::vector<GroupCase> cases = {
      {"set", R"(,"MAINSPEF":"300")", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"WF300")", true},
      {"a UZ01Z result is not an alternative", R"(,"MAINSPEF":"301")", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"")", true},
      {"emptied with an invalid consultation", R"(,"MAINSPEF":"300","SEX":"9")", R"("Success":false,"Errors":[{"Field":"SEX","Message":"is invalid","Value":"9",)" R"("Index":""}],"TKB":"UZ01Z","GroupingMethodFlag":"U","ALT_TKB":"")", false},
  };
  // clang-format on
  RunCases(cases);
}

TEST_F(NACProcessorTest, ValidationErrorsUngroup) {
  // clang-format off
  const std::vector<GroupCase> cases = {
      {"an absent required item", R"(,"Age":"")", R"("Success":false,"Errors":[{"Field":"Age","Message":"is blank","Value":"",)" R"("Index":""}],"TKB":"UZ01Z","GroupingMethodFlag":"U","ALT_TKB":"")", false},
      {"an invalid procedure at its position, even with a ProcTKB", R"(,"Procedure":["K01","","ZZ9"])", R"("Success":false,"Errors":[{"Field":"Procedure","Message":"is invalid","Value":"ZZ9",)" R"("Index":"2"}],"TKB":"UZ01Z","GroupingMethodFlag":"U","DGVP":"K01","ALT_TKB":"")", false},
  };
  // clang-format on
  RunCases(cases);
}

TEST_F(NACProcessorTest, ProcedureListIsRestoredAfterGrouping) {
  // clang-format off
  const std::vector<GroupCase> cases = {
      {"combined codes come back", R"(,"Procedure":["a02","B02"])", R"("Success":true,"TKB":"FZ11A","GroupingMethodFlag":"P","DGVP":"K01","ALT_TKB":"",)" R"("EpiDur":"0","Procedure":["A02","B02"],"ProcedureOld":["A02","B02"])", true},
      {"a triggering code with + is kept twice", R"(,"Procedure":["R+1","Y1"],"EpiDur":"7")", R"("Success":true,"TKB":"WF01A","GroupingMethodFlag":"O","ALT_TKB":"",)" R"("UnbundledTKB":["UR01A"],"EpiDur":"0","Procedure":["R+1","Y1","R+1"],)" R"("ProcedureOld":["R+1","Y1","R+1"])", true},
  };
  // clang-format on
  RunCases(cases, {"EpiDur", "Procedure", "ProcedureOld"});
}

TEST_F(NACProcessorTest, SpellWithoutConsultationsIsNotSuccessful) {
  EXPECT_EQ(Group(R"({"Group":"NAC","Spell":{"Episodes":[]}})"),
            R"({"Success":false,"Episodes":[]})");
  EXPECT_EQ(Group(R"({"Group":"NAC","Spell":{}})"), R"({"Success":false,"Episodes":[]})");
}

// Only the tables the mode needs, each with a filler row; `omitList` leaves a value list out.
// The table of the key `movedKey` (one of those with the trigger item "OPCS") is filed under the
// trigger item `movedItem` instead, or left out when `movedItem` is empty.
// The default trigger table holds the value "1" but not "0".
TestDataSet NacTablesOnly(const std::string& omitList = "", const std::string& movedKey = "",
                          const std::string& movedItem = "") {
  TestDataSet data;
  data.Rule("Default", "True", "", "1", "1", "0", "");
  for (const char* list : {"Approach", "Site", "ProcHier"}) {
    if (omitList != list) data.List(list, "-", 0);
  }
  for (const char* key : {"Uassess", "UChem1", "UChem2", "UDrugs", "URad", "URadiot1", "URadiot2",
                          "Urehab", "URenal", "Core1"}) {
    if (movedKey != key) {
      data.Trigger(key, "OPCS", "-", "Default", "-", "Default", "");
    } else if (!movedItem.empty()) {
      data.Trigger(key, movedItem, "-", "Default", "-", "Default", "");
    }
  }
  data.Trigger("USPC2", "TRETSPEF", "-", "Default", "-", "Default", "")
      .Trigger("Core6", "MAINSPEF", "-", "Default", "-", "Default", "")
      .Trigger("Core5", "Default", "1", "Default", "WF99C", "Default", "");
  return data;
}

// The mode used directly, to see its state across initialisations.
class NACProcessorStateTest : public ::testing::Test {
 protected:
  // Groups one consultation, valid under NacData, whose procedure gives "ProcTKB" "FZ11A" there.
  static void GroupOne(NACProcessor& mode, Spell* spell) {
    spell->episodes.emplace_back();
    Episode& episode = spell->episodes.back();
    const FieldMap texts = {
        {"Age", "40"}, {"SEX", "1"}, {"MAINSPEF", "300"}, {"TRETSPEF", "100"}, {"FIRSTATT", "2"}};
    for (const auto& [name, value] : texts) episode.SetField(name, value);
    episode.ArrayField("Procedure") = {"K01"};
    EXPECT_TRUE(mode.Process(*spell));
  }
};

TEST_F(NACProcessorStateTest, NotInitialised) {
  NACProcessor mode;
  Spell spell;
  spell.episodes.emplace_back();
  EXPECT_FALSE(mode.Process(spell));
  EXPECT_FALSE(spell.success);
  ASSERT_EQ(spell.errors.size(), 1u);
  EXPECT_EQ(spell.errors[0].field, "PLUGIN");
  EXPECT_EQ(spell.errors[0].value, "NAC Processor has not been initalised");
  EXPECT_EQ(spell.errors[0].message, kBackwardsCompatibility);
  EXPECT_TRUE(spell.episodes[0].Texts().empty());
}

TEST_F(NACProcessorStateTest, FailedInitialisationUngroupsEveryConsultation) {
  struct Case {
    std::string name;
    std::string omitList;        // a value list the data set lacks
    std::string category;        // an unbundled category without its "OPCS" table
    std::string categoryItem{};  // the trigger item the category has instead, if any
  };
  // "Site" stops the initialisation at the blanker, "ProcHier" at the procedure step, an
  // unbundled category at the unbundled step, which then leaves the later steps undone too.
  std::vector<Case> cases = {{"no Site list", "Site", ""}, {"no ProcHier list", "ProcHier", ""}};
  for (const char* category : {"Uassess", "UChem1", "UChem2", "UDrugs", "URad", "URadiot1",
                               "URadiot2", "Urehab", "URenal"}) {
    cases.push_back({std::string("no ") + category + " key", "", category});
    cases.push_back({std::string(category) + " without OPCS", "", category, "TRETSPEF"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceDataStore store;
    TestDataSet good = NacData();
    ASSERT_TRUE(good.LoadInto(&store));
    NACProcessor mode;
    ASSERT_TRUE(mode.Initialise(store));
    Spell grouped;
    GroupOne(mode, &grouped);
    EXPECT_EQ(grouped.episodes[0].FieldOrEmpty("TKB"), "FZ11A");
    EXPECT_EQ(grouped.episodes[0].FieldOrEmpty("ALT_TKB"), "WF300");
    EXPECT_TRUE(grouped.success);

    // The same store reloaded: whatever the first initialisation kept now points at freed data.
    TestDataSet bad = NacTablesOnly(c.omitList, c.category, c.categoryItem);
    ASSERT_TRUE(bad.LoadInto(&store));
    EXPECT_FALSE(mode.Initialise(store));
    Spell spell;
    GroupOne(mode, &spell);
    const Episode& episode = spell.episodes[0];
    EXPECT_EQ(episode.FieldOrEmpty("TKB"), "UZ01Z");
    EXPECT_EQ(episode.FieldOrEmpty("GroupingMethodFlag"), "U");
    EXPECT_EQ(episode.FieldOrEmpty("ALT_TKB"), "");
    EXPECT_EQ(episode.FindField("DGVP"), nullptr);
    EXPECT_TRUE(episode.errors.empty());
    EXPECT_TRUE(episode.success);
    EXPECT_FALSE(spell.success);
  }
}

TEST_F(NACProcessorStateTest, DataWithoutTheDefaultValueUsesTheTable) {
  ReferenceDataStore store;
  TestDataSet data = NacTablesOnly();
  ASSERT_TRUE(data.LoadInto(&store));
  NACProcessor mode;
  ASSERT_TRUE(mode.Initialise(store));
  Spell spell;
  GroupOne(mode, &spell);
  const Episode& episode = spell.episodes[0];
  EXPECT_EQ(episode.FieldOrEmpty("TKB"), "WF01A");
  EXPECT_EQ(episode.FieldOrEmpty("GroupingMethodFlag"), "O");
  EXPECT_TRUE(spell.success);
}

TEST_F(NACProcessorStateTest, FieldListsAreReplacedAtEachInitialisation) {
  NACProcessor mode;
  ReferenceDataStore store;
  TestDataSet data = NacData();
  ASSERT_TRUE(data.LoadInto(&store));
  ASSERT_TRUE(mode.Initialise(store));
  ASSERT_TRUE(mode.Initialise(store));
  EXPECT_EQ(*mode.InputEpisodeFields(),
            (FieldList{"Age", "SEX", "MAINSPEF", "TRETSPEF", "FIRSTATT", "Procedure"}));
  EXPECT_EQ(*mode.OutputEpisodeFields(),
            (FieldList{"TKB", "GroupingMethodFlag", "DGVP", "ALT_TKB", "UnbundledTKB"}));
  EXPECT_TRUE(mode.InputSpellFields()->empty());
  EXPECT_TRUE(mode.OutputSpellFields()->empty());
  EXPECT_EQ(mode.MaxEpisodes(), 1);
  EXPECT_TRUE(mode.HideSpellOutput());
}

}  // namespace
}  // namespace tkb
