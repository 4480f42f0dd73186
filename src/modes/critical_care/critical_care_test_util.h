// Test helpers for the critical care modes: preparing the plug-in over a mode's data set,
// building grouping requests from episode bodies and reading the items of a response.
// Header-only, as every *.cc of this folder other than the tests goes into the mode library.
#ifndef TKBGROUP_MODES_CRITICAL_CARE_CRITICAL_CARE_TEST_UTIL_H_
#define TKBGROUP_MODES_CRITICAL_CARE_CRITICAL_CARE_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/plugin_client.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace critical_care_test {

// What GroupingResponse::Item() gives for an item the episode lacks.
inline const char* const kAbsent = "(absent)";

// Prepares the plug-in over the data set `MakeData` builds before each test; the data set's
// folder lasts as long as the test.
template <TestDataSet (*MakeData)()>
class PreparedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(data_.Prepare()); }

  TestDataSet data_ = MakeData();
};

// Only what every preparation reads first: the rule "Default" and the lists "Approach" and
// "Site". A mode's initialisation fails over it for want of the mode's own tables.
inline TestDataSet DataWithoutModeTables() {
  TestDataSet data;
  data.Rule("Default", "True", "", "1", "1", "", "").List("Approach", "-", 0).List("Site", "-", 0);
  return data;
}

// The members of one episode object, built from a base by changes. Texts are written without
// escaping, so tests use plain codes and dates only.
class EpisodeBody {
 public:
  EpisodeBody& Set(const std::string& name, const std::string& text) {
    return Put(name, "\"" + text + "\"");
  }
  EpisodeBody& SetList(const std::string& name, const std::vector<std::string>& texts) {
    std::string list = "[";
    for (size_t i = 0; i < texts.size(); ++i) list += (i == 0 ? "\"" : ",\"") + texts[i] + "\"";
    return Put(name, list + "]");
  }
  EpisodeBody& Remove(const std::string& name) {
    for (size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].first == name) members_.erase(members_.begin() + i);
    }
    return *this;
  }
  std::string Json() const {
    std::string json;
    for (const auto& member : members_) {
      if (!json.empty()) json += ",";
      json += "\"" + member.first + "\":" + member.second;
    }
    return json;
  }

 private:
  EpisodeBody& Put(const std::string& name, const std::string& json) {
    for (auto& member : members_) {
      if (member.first == name) {
        member.second = json;
        return *this;
      }
    }
    members_.emplace_back(name, json);
    return *this;
  }

  std::vector<std::pair<std::string, std::string>> members_;
};

// `episodes` are the members of each episode object without the braces, for example
// R"("CCDate":"20190101","CCAC":["52"])". `extraItems` are asked for as "ExtraEpisodeItems".
inline std::string GroupingRequest(const std::string& group,
                                   const std::vector<std::string>& episodes,
                                   const std::vector<std::string>& extraItems = {}) {
  std::string request = "{\"Group\":\"" + group + "\",\"ExtraEpisodeItems\":[";
  for (size_t i = 0; i < extraItems.size(); ++i) {
    request += (i == 0 ? "\"" : ",\"") + extraItems[i] + "\"";
  }
  request += "],\"Spell\":{\"Episodes\":[";
  for (size_t i = 0; i < episodes.size(); ++i) {
    request += (i == 0 ? "{" : ",{") + episodes[i] + "}";
  }
  return request + "]}}";
}

// A response read back for assertions. Accessors on an episode that does not exist answer as
// for an empty episode, so a failed expectation reports instead of crashing.
class GroupingResponse {
 public:
  explicit GroupingResponse(const std::string& text) : text_(text) {
    document_.Parse(text_.c_str());
  }

  static GroupingResponse Of(const std::string& group, const std::vector<std::string>& episodes,
                             const std::vector<std::string>& extraItems = {}) {
    return GroupingResponse(Group(GroupingRequest(group, episodes, extraItems)));
  }

  const std::string& text() const { return text_; }

  bool SpellSuccess() const {
    return IsObject() && document_.HasMember("Success") && document_["Success"].IsBool() &&
           document_["Success"].GetBool();
  }
  // The spell's own errors, rendered as by Errors().
  std::string SpellErrors() const { return IsObject() ? RenderErrors(document_) : "(no spell)"; }

  size_t EpisodeCount() const {
    const rapidjson::Value* episodes = Episodes();
    return episodes == nullptr ? 0 : episodes->Size();
  }

  bool Success(size_t episode) const {
    const rapidjson::Value* object = EpisodeObject(episode);
    return object != nullptr && object->HasMember("Success") && (*object)["Success"].IsBool() &&
           (*object)["Success"].GetBool();
  }

  // A text item as its text, a list item as "[a,b]", and "(absent)" when the episode lacks it.
  std::string Item(size_t episode, const char* name) const {
    const rapidjson::Value* object = EpisodeObject(episode);
    if (object == nullptr || !object->HasMember(name)) return kAbsent;
    return Render((*object)[name]);
  }

  // The episode's errors as "Field|Message|Value|Index" joined by "; "; "" when there are none.
  std::string Errors(size_t episode) const {
    const rapidjson::Value* object = EpisodeObject(episode);
    return object == nullptr ? "(no episode)" : RenderErrors(*object);
  }

 private:
  bool IsObject() const { return !document_.HasParseError() && document_.IsObject(); }

  const rapidjson::Value* Episodes() const {
    if (!IsObject() || !document_.HasMember("Episodes") || !document_["Episodes"].IsArray()) {
      return nullptr;
    }
    return &document_["Episodes"];
  }

  const rapidjson::Value* EpisodeObject(size_t episode) const {
    const rapidjson::Value* episodes = Episodes();
    if (episodes == nullptr || episode >= episodes->Size()) return nullptr;
    const rapidjson::Value& object = (*episodes)[static_cast<rapidjson::SizeType>(episode)];
    return object.IsObject() ? &object : nullptr;
  }

  static std::string Render(const rapidjson::Value& value) {
    if (value.IsString()) return value.GetString();
    if (!value.IsArray()) return "(not text)";
    std::string list = "[";
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
      if (i > 0) list += ",";
      list += Render(value[i]);
    }
    return list + "]";
  }

  static std::string RenderErrors(const rapidjson::Value& object) {
    if (!object.HasMember("Errors") || !object["Errors"].IsArray()) return "";
    std::string errors;
    for (const rapidjson::Value& error : object["Errors"].GetArray()) {
      if (!errors.empty()) errors += "; ";
      const char* members[] = {"Field", "Message", "Value", "Index"};
      for (size_t i = 0; i < 4; ++i) {
        if (i > 0) errors += "|";
        errors += error.HasMember(members[i]) ? Render(error[members[i]]) : kAbsent;
      }
      if (error.HasMember("Section")) errors += "|" + Render(error["Section"]);
    }
    return errors;
  }

  std::string text_;
  rapidjson::Document document_;
};

}  // namespace critical_care_test
}  // namespace tkb

#endif  // TKBGROUP_MODES_CRITICAL_CARE_CRITICAL_CARE_TEST_UTIL_H_
