// Test support for the admitted-care tests that drive the plug-in end to end: a builder of
// request documents from named items, a reader of response documents that renders items and
// errors as short texts a table of cases can compare, and a fixture that prepares the plug-in
// over the fixture data.
//
// Header-only so that it stays out of the mode's library; include it from *_test.cc files only.
#ifndef TKBGROUP_MODES_APC_APC_TEST_SUPPORT_H_
#define TKBGROUP_MODES_APC_APC_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_data_set.h"

namespace tkb {
namespace apc_test {

// The text a reader gives for an item the response does not hold.
inline const char* const kAbsent = "<absent>";

inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The items of one spell or episode object of a request.
class JsonRecord {
 public:
  JsonRecord& Set(const std::string& name, const std::string& value) {
    lists_.erase(name);
    scalars_[name] = value;
    return *this;
  }
  JsonRecord& List(const std::string& name, const std::vector<std::string>& values) {
    scalars_.erase(name);
    lists_[name] = values;
    return *this;
  }
  JsonRecord& Remove(const std::string& name) {
    scalars_.erase(name);
    lists_.erase(name);
    return *this;
  }

  // The members as JSON, without the braces.
  std::string Members() const {
    std::string out;
    for (const auto& [name, value] : scalars_) {
      if (!out.empty()) out += ",";
      out += JsonText(name) + ":" + JsonText(value);
    }
    for (const auto& [name, values] : lists_) {
      if (!out.empty()) out += ",";
      out += JsonText(name) + ":[";
      for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + JsonText(values[i]);
      out += "]";
    }
    return out;
  }

 private:
  std::map<std::string, std::string> scalars_;
  std::map<std::string, std::vector<std::string>> lists_;
};

// Item changes on a record; a null value removes the item.
using Changes = std::vector<std::pair<std::string, const char*>>;

inline JsonRecord Changed(JsonRecord record, const Changes& changes) {
  for (const auto& [name, value] : changes) {
    if (value == nullptr) {
      record.Remove(name);
    } else {
      record.Set(name, value);
    }
  }
  return record;
}

inline std::string NameArray(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + JsonText(names[i]);
  return out + "]";
}

// An "APC" request for `spell` with `episodes`, asking for the extra items named.
inline std::string ApcRequest(const JsonRecord& spell, const std::vector<JsonRecord>& episodes,
                              const std::vector<std::string>& extraSpellItems = {},
                              const std::vector<std::string>& extraEpisodeItems = {}) {
  std::string members = spell.Members();
  std::string out =
      "{\"Group\":\"APC\",\"Spell\":{" + members + (members.empty() ? "" : ",") + "\"Episodes\":[";
  for (size_t i = 0; i < episodes.size(); ++i) {
    out += (i ? ",{" : "{") + episodes[i].Members() + "}";
  }
  out += "]}";
  if (!extraSpellItems.empty()) out += ",\"ExtraSpellItems\":" + NameArray(extraSpellItems);
  if (!extraEpisodeItems.empty()) out += ",\"ExtraEpisodeItems\":" + NameArray(extraEpisodeItems);
  return out + "}";
}

// A parsed response. Items render as their text, lists as "[a,b]", absent items as kAbsent;
// errors as "Field|Message|Value|Index", followed by "|Section" when the error carries one.
class Response {
 public:
  explicit Response(const std::string& text) { document_.Parse(text.c_str()); }

  bool parsed() const { return !document_.HasParseError() && document_.IsObject(); }
  bool Success() const { return BoolOf(document_, "Success"); }
  std::string Item(const char* name) const { return parsed() ? ItemOf(document_, name) : ""; }
  std::vector<std::string> Errors() const { return parsed() ? ErrorsOf(document_) : Nothing(); }

  size_t EpisodeCount() const {
    if (!parsed() || !document_.HasMember("Episodes")) return 0;
    return document_["Episodes"].Size();
  }
  bool EpisodeSuccess(size_t i) const {
    return i < EpisodeCount() && BoolOf(Episode(i), "Success");
  }
  std::string EpisodeItem(size_t i, const char* name) const {
    return i < EpisodeCount() ? ItemOf(Episode(i), name) : "<no episode>";
  }
  std::vector<std::string> EpisodeErrors(size_t i) const {
    return i < EpisodeCount() ? ErrorsOf(Episode(i)) : Nothing();
  }

 private:
  static std::vector<std::string> Nothing() { return {"<no such record>"}; }

  const rapidjson::Value& Episode(size_t i) const {
    return document_["Episodes"][static_cast<rapidjson::SizeType>(i)];
  }

  static bool BoolOf(const rapidjson::Value& object, const char* name) {
    return object.IsObject() && object.HasMember(name) && object[name].IsBool() &&
           object[name].GetBool();
  }

  static std::string Render(const rapidjson::Value& value) {
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    if (!value.IsArray()) return "<not text>";
    std::string out = "[";
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
      out += (i ? "," : "") + Render(value[i]);
    }
    return out + "]";
  }

  static std::string ItemOf(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject() || !object.HasMember(name)) return kAbsent;
    return Render(object[name]);
  }

  static std::vector<std::string> ErrorsOf(const rapidjson::Value& object) {
    std::vector<std::string> errors;
    if (!object.IsObject() || !object.HasMember("Errors")) return errors;
    for (const rapidjson::Value& error : object["Errors"].GetArray()) {
      std::string text = ItemOf(error, "Field") + "|" + ItemOf(error, "Message") + "|" +
                         ItemOf(error, "Value") + "|" + ItemOf(error, "Index");
      if (error.HasMember("Section")) text += "|" + ItemOf(error, "Section");
      errors.push_back(text);
    }
    return errors;
  }

  rapidjson::Document document_;
};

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

// Prepares the plug-in over ApcData() once for the test suite; every test of the suite fails at
// its start when that preparation failed.
class PreparedApcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { prepared_ = ApcData().Prepare(); }
  void SetUp() override { ASSERT_TRUE(prepared_); }

 private:
  inline static bool prepared_ = false;
};

}  // namespace apc_test
}  // namespace tkb

#endif  // TKBGROUP_MODES_APC_APC_TEST_SUPPORT_H_
