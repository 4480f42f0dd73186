// Reference data sets a deployment may get wrong: files that are empty, cut in a block, garbage
// or a folder, and preparations that alternate good and bad data with grouping in between. No
// preparation may crash, report a failure as success, or leave a mode grouping from data that is
// gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "plugin/processor.h"
#include "refdata/reference_data_store.h"
#include "refdata/reference_tables.h"
#include "testing/fuzz_checks.h"
#include "testing/request_builder.h"
#include "testing/sample_data.h"

namespace tkb {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// One request per mode, each answered under the fuzz targets' checks; the answers in order.
std::vector<std::string> GroupEveryMode(IProcessor& processor) {
  std::vector<std::string> answers;
  for (const ModeEpisode& mode : EveryModeEpisode()) {
    answers.emplace_back();
    EXPECT_EQ(CheckRequest(processor, SpellRequest(mode.group, {mode.episode}), &answers.back()),
              "")
        << mode.group;
  }
  return answers;
}

enum class Damage { kEmpty, kCutInABlock, kGarbage, kFolder };

// The sample data set with one file damaged; Write() has been called.
class DamagedDataSet {
 public:
  DamagedDataSet(TestDataSet::Table table, Damage damage) : data_(SampleTables()) {
    const std::string path = data_.Write() + TableFileName(table);
    switch (damage) {
      case Damage::kEmpty:
        data_.RawFile(table, "");
        break;
      case Damage::kCutInABlock: {
        const std::string bytes = ReadFile(path);
        data_.RawFile(table, bytes.substr(0, bytes.size() - 3));
        break;
      }
      case Damage::kGarbage:
        data_.RawFile(table, Garbage(5000, table));
        break;
      case Damage::kFolder:
        data_.Omit(table);
        break;
    }
    data_.Write();
    if (damage == Damage::kFolder) std::filesystem::create_directory(path);
  }
  const std::string& folder() const { return data_.folder(); }

 private:
  TestDataSet data_;
};

TEST(HostileReferenceDataTest, DamagedFilesNeverCrashAndGroupingStaysSound) {
  for (int table = 0; table < TestDataSet::kTableCount; ++table) {
    for (Damage damage : {Damage::kEmpty, Damage::kCutInABlock, Damage::kGarbage}) {
      DamagedDataSet data(static_cast<TestDataSet::Table>(table), damage);
      Processor processor;
      processor.Prepare(data.folder().c_str());
      GroupEveryMode(processor);
    }
  }
}

TEST(HostileReferenceDataTest, AFolderInPlaceOfAFileFailsThePreparation) {
  for (int table = 0; table < TestDataSet::kTableCount; ++table) {
    DamagedDataSet data(static_cast<TestDataSet::Table>(table), Damage::kFolder);
    Processor processor;
    EXPECT_FALSE(processor.Prepare(data.folder().c_str())) << TableFileName(table);
    for (const std::string& answer : GroupEveryMode(processor)) {
      EXPECT_NE(answer.find("Unknown grouping method"), std::string::npos) << answer;
    }
  }
}

TEST(HostileReferenceDataTest, AThousandPreparationsAlternatingGoodAndBadData) {
  TestDataSet good = SampleTables();
  good.Write();
  // Bad data of every kind a preparation meets: a missing file, an abandoned load, tables the
  // modes cannot initialise from, enciphering under another key, and garbage.
  std::vector<TestDataSet> bad;
  bad.push_back(SampleTables());
  bad.back().Omit(TestDataSet::kLists);
  bad.push_back(SampleTables());
  bad.back().Rule("Broken", "True", "", "", "", "", "NoSuchList");
  bad.emplace_back();  // six empty tables: loaded, but no mode can initialise
  bad.push_back(SampleTables());
  bad.back().RawFile(TestDataSet::kTriggers, Garbage(4096 + 8, 7));
  std::vector<std::string> badFolders;
  for (TestDataSet& data : bad) badFolders.push_back(data.Write());
  TestDataSet otherKey = SampleTables();
  badFolders.push_back(otherKey.Write("AnotherDataKey"));

  Processor processor;
  ASSERT_TRUE(processor.Prepare(good.folder().c_str()));
  const std::vector<std::string> expected = GroupEveryMode(processor);
  for (int round = 0; round < 1000; ++round) {
    const std::string& folder = badFolders[round % badFolders.size()];
    EXPECT_FALSE(processor.Prepare(folder.c_str())) << folder;
    GroupEveryMode(processor);
    ASSERT_TRUE(processor.Prepare(good.folder().c_str()));
    ASSERT_EQ(GroupEveryMode(processor), expected) << "after " << folder;
  }
}

TEST(HostileReferenceDataTest, OddFolderTextsAndKeysFailThePreparation) {
  TestDataSet good = SampleTables();
  const std::string folder = good.Write();
  const std::string file = folder + TableFileName(kValidationListsTable);
  const std::string kFolders[] = {
      "",
      "/",
      "/no/such/folder/",
      folder.substr(0, folder.size() - 1),
      file + "/",
      std::string(100000, 'a') + "/",
      folder + std::string(300, 'b') + "/",
  };
  Processor processor;
  EXPECT_FALSE(processor.Prepare(nullptr));
  for (const std::string& text : kFolders) {
    EXPECT_FALSE(processor.Prepare(text.c_str())) << text.substr(0, 80);
    for (const std::string& answer : GroupEveryMode(processor)) {
      EXPECT_NE(answer.find("Unknown grouping method"), std::string::npos) << answer;
    }
  }
  // Keys that are not the data set's, down to one byte and beyond the 72 the cipher takes.
  for (const std::string& key :
       {std::string("S"), std::string(1000, 'k'), DefaultTestKey() + "x"}) {
    ASSERT_TRUE(processor.SetDataKey(key.c_str()));
    EXPECT_FALSE(processor.Prepare(folder.c_str())) << key.size();
    GroupEveryMode(processor);
  }
  ASSERT_TRUE(processor.SetDataKey(DefaultTestKey().c_str()));
  EXPECT_TRUE(processor.Prepare(folder.c_str()));
}

}  // namespace
}  // namespace tkb
