#include "plugin/processor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testing/fake_mode.h"

namespace tkb {
namespace {

const char kUnknownMethodError[] =
    R"({"Field":"PLUGIN","Message":"Unknown grouping method, please use APC/ACC/PCC/NAC/EM/NCC/)"
    R"(RENAL","Value":"","Index":"","Section":"episode"})";
const char kInternalError[] =
    R"({"Field":"PLUGIN","Message":"Internal grouping processor error","Value":"","Index":"",)"
    R"("Section":"episode"})";

class ProcessorTest : public testing::Test {
 protected:
  ProcessorTest() { processor_.RegisterModeForTesting(&mode_); }

  std::string Run(const std::string& request) { return ProcessWhole(processor_, request); }

  // Calls Process with a buffer of `size` bytes inside a sentinel-filled area of size + 8.
  uint32_t RunInto(const char* request, uint32_t size, std::string* area) {
    area->assign(size + 8, '#');
    return processor_.Process(nullptr, request, &(*area)[0], size);
  }

  FakeMode mode_{"TEST"};
  Processor processor_;
};

TEST_F(ProcessorTest, RefusesBuffersBelow256Bytes) {
  std::string area;
  EXPECT_EQ(RunInto(R"({"Group":"TEST","Spell":{}})", 255, &area), 0u);
  EXPECT_EQ(area, std::string(263, '#'));
  EXPECT_EQ(processor_.Process(nullptr, "{}", nullptr, 1000), 0u);
  EXPECT_EQ(mode_.processCalls, 0);

  EXPECT_EQ(RunInto(nullptr, 256, &area), 3u);
  EXPECT_EQ(area.substr(0, 4), std::string("{}\0#", 4));
}

TEST_F(ProcessorTest, CutsResponsesThatDoNotFit) {
  mode_.outputSpellFields = {"TKB"};
  mode_.process = [](Spell& spell) {
    spell.SetField("TKB", std::string(300, 'x'));
    return true;
  };
  const char request[] = R"({"Group":"TEST","Spell":{}})";
  const std::string text = Run(request);
  ASSERT_GT(text.size(), 300u);
  const uint32_t length = static_cast<uint32_t>(text.size());

  std::string area;
  // One byte longer than the text: complete.
  EXPECT_EQ(RunInto(request, length + 1, &area), length + 1);
  EXPECT_EQ(area.substr(0, length + 2), text + '\0' + '#');
  // Exactly as long: the same count, but the last character gives way to the NUL.
  EXPECT_EQ(RunInto(request, length, &area), length);
  EXPECT_EQ(area.substr(0, length + 1), text.substr(0, length - 1) + '\0' + '#');
}

TEST_F(ProcessorTest, LargeResponseIsCutAndItsLengthReturned) {
  std::string episodes;
  for (int i = 0; i < 2000; ++i) {
    episodes += (i > 0 ? "," : "") + std::string(R"({"Id":")") + std::to_string(i) + "\"}";
  }
  const std::string request = R"({"Group":"TEST","Spell":{"Episodes":[)" + episodes + "]}}";
  const std::string text = Run(request);
  ASSERT_GT(text.size(), 20000u);

  std::string area;
  EXPECT_EQ(RunInto(request.c_str(), 256, &area), text.size());
  EXPECT_EQ(area, text.substr(0, 255) + '\0' + std::string(8, '#'));
}

TEST_F(ProcessorTest, AnswersTheEmptyObjectToWhatItCannotRead) {
  const char* const requests[] = {
      nullptr,
      "",
      "{",
      "{}",
      "[]",
      R"({"Spell":{}})",
      R"({"Group":7,"Spell":{}})",
      R"({"Group":"TEST"})",
      R"({"Group":"TEST","Spell":[]})",
      R"({"Group":"TEST","Spell":{"Episodes":{}}})",
      R"({"Group":"TEST","Spell":{"EpisodesOld":"x"}})",
      R"({"Group":"TEST","Spell":{"Episodes":[{},"x"]}})",
      R"({"Group":"nothing","Spell":{"Episodes":[1]}})",
  };
  for (const char* request : requests) {
    std::string area;
    EXPECT_EQ(RunInto(request, 256, &area), 3u) << (request ? request : "null");
    EXPECT_EQ(area.substr(0, 3), std::string("{}\0", 3));
  }
  EXPECT_EQ(mode_.processCalls, 0);
}

TEST_F(ProcessorTest, UnknownGroupIsReportedWithEveryEpisode) {
  for (const char* group : {"apc", "RENAL", "", "TEST ", "TES", "test"}) {
    const std::string request = std::string(R"({"Group":")") + group +
                                R"(","Spell":{"Id":"S","Episodes":[{"Id":"1"},{"Age":"3"}]}})";
    EXPECT_EQ(Run(request), std::string(R"({"Success":false,"Errors":[)") + kUnknownMethodError +
                                R"(],"Episodes":[{"Id":"1","Success":false},{"Success":false}]})")
        << group;
  }
  EXPECT_EQ(mode_.processCalls, 0);
}

TEST_F(ProcessorTest, FailingModeKeepsWhatItSetAndAddsTheInternalError) {
  mode_.outputSpellFields = {"TKB"};
  mode_.outputEpisodeFields = {"TKB"};
  const std::string expected =
      std::string(R"({"Success":true,"Errors":[)") + kInternalError +
      R"(],"Episodes":[{"Id":"1","Success":true,"Errors":[{"Field":"Age","Message":"is blank",)"
      R"("Value":"","Index":""}]}]})";
  const std::function<void()> failures[] = {
      [] {},
      [] { throw std::out_of_range("absent item"); },
      [] { throw 7; },
  };
  for (size_t i = 0; i < 3; ++i) {
    mode_.process = [&, i](Spell& spell) {
      spell.success = true;
      spell.SetField("TKB", "AA01A");
      spell.episodes[0].success = true;
      spell.episodes[0].SetField("TKB", "BB02B");
      spell.episodes[0].AddError(GroupingError("Age", "", kIsBlank, ErrorSection::kEpisode));
      failures[i]();
      return false;
    };
    EXPECT_EQ(Run(R"({"Group":"TEST","Spell":{"Id":"S","Episodes":[{"Id":"1"}]},)"
                  R"("ExtraSpellItems":["TKB"]})"),
              expected)
        << "failure " << i;
  }
}

TEST_F(ProcessorTest, MaxErrorsIsIgnored) {
  mode_.process = [](Spell& spell) {
    for (int i = 0; i < 5; ++i)
      spell.AddError(GroupingError("F", "v", kIsInvalid, ErrorSection::kSpell));
    return true;
  };
  const std::string one = R"({"Field":"F","Message":"is invalid","Value":"v","Index":""})";
  const std::string expected = R"({"Success":false,"Errors":[)" + one + "," + one + "," + one +
                               "," + one + "," + one + R"(],"Episodes":[]})";
  EXPECT_EQ(Run(R"({"Group":"TEST","MaxErrors":1,"Spell":{}})"), expected);
  EXPECT_EQ(Run(R"({"Group":"TEST","MaxErrors":"1","Spell":{}})"), expected);
}

TEST_F(ProcessorTest, AnswersRequestsNestedAMillionLevelsDeep) {
  const size_t depth = 1000000;
  const std::string open(depth, '['), close(depth, ']');
  std::string objects;
  objects.reserve(depth * 6);
  for (size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(depth, '}');

  EXPECT_EQ(Run(R"({"Group":"TEST","Spell":{"Deep":)" + open + close + R"(,"Id":"S"}})"),
            R"({"Success":false,"Id":"S","Episodes":[]})");
  EXPECT_EQ(Run(R"({"Group":"TEST","Spell":{"Episodes":[{"Deep":)" + objects + "}]}}"),
            R"({"Success":false,"Episodes":[{"Success":false}]})");
  EXPECT_EQ(mode_.processCalls, 2);
  EXPECT_EQ(Run(open + close), "{}");
  EXPECT_EQ(Run(R"({"Group":"TEST","Spell":{"Deep":)" + open), "{}");
  EXPECT_EQ(Run(objects), "{}");
}

TEST_F(ProcessorTest, RequestsLeaveNothingBehind) {
  mode_.outputEpisodeFields = {"TKB", "Diagnosis"};
  mode_.process = [](Spell& spell) {
    EXPECT_TRUE(spell.errors.empty());
    EXPECT_EQ(spell.reportingEpisode, &spell);
    for (Episode& episode : spell.episodes) episode.success = true;
    return true;
  };
  EXPECT_EQ(Run(R"({"Group":"TEST","Spell":{"Episodes":[{"TKB":"A","Diagnosis":["X"]}]}})"),
            R"({"Success":false,"Episodes":[{"Success":true,"TKB":"A","Diagnosis":["X"]}]})");
  EXPECT_EQ(Run(R"({"Group":"TEST","Spell":{"Episodes":[{}]}})"),
            R"({"Success":false,"Episodes":[{"Success":true}]})");
}

}  // namespace
}  // namespace tkb
