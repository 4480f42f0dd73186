#include "plugin/request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tkb {
namespace {

// One line per record: "name=text" for single items and "name=[a|b]" for list items, in map
// order, records separated by " / " (the spell first, then its episodes).
std::string Dump(const Episode& record) {
  std::string text;
  for (const auto& field : record.Texts()) text += field.first + "=" + field.second + ";";
  for (const auto& field : record.Lists()) {
    text += field.first + "=[";
    for (size_t i = 0; i < field.second.size(); ++i) {
      text += (i > 0 ? "|" : "") + field.second[i];
    }
    text += "];";
  }
  return text;
}

std::string Dump(const Spell& spell) {
  std::string text = Dump(static_cast<const Episode&>(spell));
  for (const Episode& episode : spell.episodes) text += " / " + Dump(episode);
  return text;
}

class RequestTest : public testing::Test {
 protected:
  // Reads {"Group":"G","Spell":<spellJson>}; "!" when the reading fails.
  std::string ReadSpell(const std::string& spellJson) {
    return Read("{\"Group\":\"G\",\"Spell\":" + spellJson + "}");
  }
  std::string Read(const std::string& text) {
    Spell spell;
    Request request(scratch_.get(), kScratchSize);
    if (!request.Read(text.c_str(), &spell)) return "!";
    return Dump(spell);
  }

  static constexpr size_t kScratchSize = 1024;
  std::unique_ptr<char[]> scratch_{new char[kScratchSize]};
};

TEST_F(RequestTest, FillsSpellAndEpisodeItems) {
  struct Case {
    const char* spell;
    const char* records;
  };
  // clang-format off
  const Case cases[] = {
      {"{}", ""},
      {R"({"Id":"7","Age":"40"})", "Age=40;Id=7;"},
      {R"({"Id":"1","Id":"2"})", "Id=2;"},  // the later member wins
      {R"({"Age":40,"SEX":true,"X":null,"Y":{"a":"b"},"Z":1.5})", ""},
      {R"({"Diagnosis":["J189",7,"I10",null,["x"],{"a":"b"}]})", "Diagnosis=[J189|I10];"},
      {R"({"D":["a"],"D":["b","c"]})", "D=[a|b|c];"},  // two arrays of one name concatenate
      {R"({"D":[],"E":[1]})", "D=[];E=[];"},           // created even when nothing is kept
      {R"({"D":"x","D":["y"]})", "D=x;D=[y];"},
      {R"({"Episodes":[]})", ""},
      {R"({"Episodes":[{"Id":"a","Age":5},{"Id":"b","Procedure":["K401",1]}]})", " / Id=a; / Id=b;Procedure=[K401];"},
      {R"({"Episodes":[{}],"EpisodesOld":[{"Id":"c"}],"Id":"s"})", "Id=s; /  / Id=c;"},
      {R"({"Episode":[{"Id":"c"}]})", "Episode=[];"},  // seven letters: an ordinary array item
      {R"({"Episodes":[{"Episodes":[{"Id":"x"}],"Id":"e"}]})", " / Id=e;Episodes=[];"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ReadSpell(c.spell), c.records) << c.spell;
}

TEST_F(RequestTest, KeepsNulBytesOfNamesAndTexts) {
  EXPECT_EQ(ReadSpell(R"({"E\u0000x":"v\u0000w"})"), std::string("E\0x=v\0w;", 8));
}

TEST_F(RequestTest, RefusesTextsThatBreakTheShape) {
  const char* const texts[] = {
      "",
      "{",
      "{}",
      "[]",
      "\"text\"",
      "{\"Group\":\"G\",\"Spell\":{}} {}",
      "{\"Group\":\"G\",\"Spell\":{},}",
      "{\"Group\":\"G\",/*c*/\"Spell\":{}}",
      "{\"Spell\":{}}",
      "{\"Group\":1,\"Spell\":{}}",
      "{\"Group\":null,\"Spell\":{}}",
      "{\"Group\":\"G\"}",
      "{\"Group\":\"G\",\"Spell\":[]}",
      "{\"Group\":\"G\",\"Spell\":\"x\"}",
      "{\"Group\":\"G\",\"Spell\":{\"Episodes\":{}}}",
      "{\"Group\":\"G\",\"Spell\":{\"Episodes\":\"x\"}}",
      "{\"Group\":\"G\",\"Spell\":{\"EpisodesOld\":7}}",
      "{\"Group\":\"G\",\"Spell\":{\"Episodes\":[{},1]}}",
      "{\"Group\":\"G\",\"Spell\":{\"Episodes\":[[]]}}",
      "{\"Group\":1,\"Group\":\"G\",\"Spell\":{}}",  // the first "Group" is the one read
  };
  for (const char* text : texts) EXPECT_EQ(Read(text), "!") << text;
}

TEST_F(RequestTest, ReadsGroupAndExtraLists) {
  Spell spell;
  Request request(scratch_.get(), kScratchSize);
  ASSERT_TRUE(request.Read(R"({"Spell":{},"Group":"EM","Group":"APC","MaxErrors":1,)"
                           R"("ExtraSpellItems":["TKB",1],"ExtraEpisodeItems":"TKB"})",
                           &spell));
  EXPECT_EQ(request.group(), "EM");
  ASSERT_NE(request.extraSpellItems(), nullptr);
  EXPECT_EQ(*request.extraSpellItems(), (ItemNames{"TKB"}));  // the number is no name
  EXPECT_EQ(request.extraEpisodeItems(), nullptr);
}

// `depth` nested arrays around a string.
std::string Nested(size_t depth) {
  return std::string(depth, '[') + "\"v\"" + std::string(depth, ']');
}

// However deeply a member nests, even past what one way of parsing takes, the rest of the request
// reads the same: nothing read before the member counts twice, and a fault after it is a fault.
TEST_F(RequestTest, ReadsTheSameAtEveryNestingDepth) {
  for (size_t depth = 1; depth <= 200; ++depth) {
    const std::string deep = Nested(depth);
    Spell spell;
    Request request(scratch_.get(), kScratchSize);
    ASSERT_TRUE(request.Read(("{\"ExtraSpellItems\":[\"TKB\"],\"Deep\":" + deep +
                              ",\"Group\":\"APC\",\"Spell\":{\"Id\":\"s\",\"D\":[\"a\"],"
                              "\"Episodes\":[{\"Id\":\"e\",\"L\":[\"b\"],\"Deep\":" +
                              deep + ",\"Age\":\"4\"}],\"Deep\":" + deep +
                              "},\"Group\":\"EM\",\"ExtraEpisodeItems\":[\"Age\"]}")
                                 .c_str(),
                             &spell))
        << depth;
    const std::string deepList = depth == 1 ? "Deep=[v];" : "Deep=[];";  // only texts are kept
    EXPECT_EQ(Dump(spell), "Id=s;D=[a];" + deepList + " / Age=4;Id=e;" + deepList + "L=[b];")
        << depth;
    EXPECT_EQ(request.group(), "APC") << depth;
    ASSERT_NE(request.extraSpellItems(), nullptr);
    EXPECT_EQ(*request.extraSpellItems(), (ItemNames{"TKB"})) << depth;
    ASSERT_NE(request.extraEpisodeItems(), nullptr);
    EXPECT_EQ(*request.extraEpisodeItems(), (ItemNames{"Age"})) << depth;

    EXPECT_EQ(ReadSpell("{\"Episodes\":[{\"Deep\":" + deep + "}],\"Id\":1,}"), "!") << depth;
    EXPECT_EQ(ReadSpell("{\"Episodes\":" + deep + "}"), "!") << depth;
  }
}

TEST_F(RequestTest, ParsesRequestsLargerThanTheScratchMemory) {
  std::string episodes;
  for (int i = 0; i < 500; ++i) episodes += std::string(i > 0 ? "," : "") + R"({"Id":"e"})";
  Spell spell;
  Request request(scratch_.get(), kScratchSize);
  ASSERT_TRUE(request.Read(
      ("{\"Group\":\"G\",\"Spell\":{\"Episodes\":[" + episodes + "]}}").c_str(), &spell));
  EXPECT_EQ(spell.episodes.size(), 500u);
}

}  // namespace
}  // namespace tkb
