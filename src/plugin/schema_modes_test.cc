// The schema document of the seven real modes, after preparation over a basic data set.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "testing/plugin_client.h"
#include "testing/test_data_set.h"
#include "tkbgroup/plugin.h"

namespace tkb {
namespace {

class SchemaOfModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.Prepare());
    schema_ = Schema();
    document_.Parse(schema_.c_str());
    ASSERT_FALSE(document_.HasParseError()) << schema_;
  }

  const rapidjson::Value& Mode(const char* name) {
    for (const auto& mode : document_["SpellEpisode"]["Modes"].GetArray()) {
      if (std::string(mode["Name"].GetString()) == name) return mode;
    }
    ADD_FAILURE() << "no mode " << name;
    return document_;
  }

  // "Name" of each entry of a field array.
  static std::vector<std::string> Names(const rapidjson::Value& fields) {
    std::vector<std::string> names;
    for (const auto& field : fields.GetArray()) names.push_back(field["Name"].GetString());
    return names;
  }

  // The members of one field entry, in order, as "key=value".
  static std::vector<std::string> Entry(const rapidjson::Value& fields, const char* name) {
    std::vector<std::string> members;
    for (const auto& field : fields.GetArray()) {
      if (std::string(field["Name"].GetString()) != name) continue;
      for (const auto& member : field.GetObject()) {
        members.push_back(std::string(member.name.GetString()) + "=" + member.value.GetString());
      }
      break;
    }
    return members;
  }

  TestDataSet data_ = TestDataSet::WithModeBasics();
  std::string schema_;
  rapidjson::Document document_;
};

TEST_F(SchemaOfModesTest, EmergencyMedicineEntryIsWrittenExactly) {
  const std::string entry =
      R"x({"Name":"EM","Description":"Emergency Medicine (EM)","MaxEpisodes":1,)x"
      R"("HideSpellOutput":true,)"
      R"("InputSpellFields":[{"Name":"Id","Type":"string","persistOnCopy":"true"}],)"
      R"("InputEpisodeFields":[{"Name":"Id","Type":"string","required":"true"},)"
      R"({"Name":"Age","Type":"string","required":"true"},)"
      R"({"Name":"AEPatGroup","Type":"string"},{"Name":"Invest","Type":"stringarray"},)"
      R"({"Name":"Treat","Type":"stringarray"}],)"
      R"("OutputSpellFields":[{"Name":"Id","Type":"string"},)"
      R"({"Name":"Errors","Type":"errorarray"}],)"
      R"("OutputEpisodeFields":[{"Name":"Id","Type":"string"},)"
      R"({"Name":"Errors","Type":"errorarray"},{"Name":"TKB","Type":"string"}]})";
  EXPECT_NE(schema_.find(entry), std::string::npos) << schema_;
}

TEST_F(SchemaOfModesTest, ModesAppearInTheFixedOrderWithTheirLimits) {
  std::vector<std::string> names;
  std::vector<int> maxEpisodes;
  std::vector<bool> hidden;
  for (const auto& mode : document_["SpellEpisode"]["Modes"].GetArray()) {
    names.push_back(mode["Name"].GetString());
    maxEpisodes.push_back(mode["MaxEpisodes"].GetInt());
    hidden.push_back(mode["HideSpellOutput"].GetBool());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"}));
  EXPECT_EQ(maxEpisodes, (std::vector<int>{87, 1, 1, 1, 250, 87, 1}));
  EXPECT_EQ(hidden, (std::vector<bool>{false, true, true, true, true, true, true}));
}

TEST_F(SchemaOfModesTest, PerModeAttributesReplaceTheGlobalOnes) {
  const rapidjson::Value& apc = Mode("APC");
  EXPECT_EQ(
      Entry(apc["InputSpellFields"], "Id"),
      (std::vector<std::string>{"Name=Id", "Type=string", "required=true", "persistOnCopy=true"}));
  const std::vector<std::string> inputs = Names(apc["InputEpisodeFields"]);
  ASSERT_GE(inputs.size(), 2u);
  EXPECT_EQ(inputs[0], "Id");
  EXPECT_EQ(inputs[1], "PROCODET");
  EXPECT_EQ(Entry(apc["InputEpisodeFields"], "PROCODET"),
            (std::vector<std::string>{"Name=PROCODET", "Type=string", "required=true",
                                      "default=XXX", "persistOnCopy=true"}));
  EXPECT_EQ(Entry(apc["InputEpisodeFields"], "Diagnosis"),
            (std::vector<std::string>{"Name=Diagnosis", "Type=stringarray", "required=true",
                                      "requiredLimit=1", "uppercase=true", "persistOnCopy=true",
                                      "persistOnCopyLimit=1"}));
  // PCC's own "Diagnosis" list; elsewhere the global one.
  EXPECT_EQ(Entry(Mode("PCC")["InputEpisodeFields"], "Diagnosis"),
            (std::vector<std::string>{"Name=Diagnosis", "Type=stringarray", "uppercase=true"}));
  EXPECT_EQ(Entry(Mode("NRD")["InputEpisodeFields"], "Age"),
            (std::vector<std::string>{"Name=Age", "Type=string", "required=true"}));
}

TEST_F(SchemaOfModesTest, EveryEntryStartsWithTheFixedItemsAndHasAType) {
  for (const auto& mode : document_["SpellEpisode"]["Modes"].GetArray()) {
    SCOPED_TRACE(mode["Name"].GetString());
    EXPECT_EQ(Names(mode["InputSpellFields"]), std::vector<std::string>{"Id"});
    EXPECT_EQ(Entry(mode["InputEpisodeFields"], "Id"),
              (std::vector<std::string>{"Name=Id", "Type=string", "required=true"}));
    for (const char* list : {"OutputSpellFields", "OutputEpisodeFields"}) {
      const std::vector<std::string> names = Names(mode[list]);
      ASSERT_GE(names.size(), 2u);
      EXPECT_EQ(names[0], "Id");
      EXPECT_EQ(names[1], "Errors");
      EXPECT_STREQ(mode[list][1]["Type"].GetString(), "errorarray");
    }
    for (const char* list : {"InputEpisodeFields", "OutputSpellFields", "OutputEpisodeFields"}) {
      for (const auto& field : mode[list].GetArray()) {
        const std::string type = field["Type"].GetString();
        EXPECT_TRUE(type == "string" || type == "stringarray" || type == "errorarray")
            << field["Name"].GetString();
      }
    }
  }
}

TEST_F(SchemaOfModesTest, RepeatedPreparationListsEachItemOnce) {
  ASSERT_TRUE(data_.Prepare());
  EXPECT_EQ(Schema(), schema_);
}

}  // namespace
}  // namespace tkb
