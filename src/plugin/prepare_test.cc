// Preparation over reference data sets built from plaintext rows.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/processor.h"
#include "refdata/reference_data_store.h"
#include "testing/fake_mode.h"
#include "testing/plugin_client.h"
#include "testing/request_builder.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

const char kUnknownMethod[] = "Unknown grouping method, please use APC/ACC/PCC/NAC/EM/NCC/RENAL";

// The modes that preparation registers, in the schema's order.
std::vector<std::string> AllModeNames() { return {"APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"}; }

// The names of the mode entries of a schema document, in order.
std::vector<std::string> PublishedModes(const std::string& schema) {
  std::vector<std::string> names;
  const std::string marker = R"({"Name":")";
  for (size_t at = schema.find(marker); at != std::string::npos; at = schema.find(marker, at)) {
    at += marker.size();
    size_t end = schema.find('"', at);
    if (schema.compare(end, 15, "\",\"Description\"") == 0) {
      names.push_back(schema.substr(at, end - at));
    }
  }
  return names;
}

std::string RequestFor(const std::string& group) { return EpisodesRequest(group, {R"("Id":"1")"}); }

bool AnswersUnknownMethod(IProcessor& processor, const std::string& group) {
  return ProcessWhole(processor, RequestFor(group)).find(kUnknownMethod) != std::string::npos;
}

class PrepareTest : public testing::Test {
 protected:
  PrepareTest() : data_(TestDataSet::WithModeBasics()) {}

  // A stand-in mode that needs the list every mode needs, so that it fails over garbage tables.
  void RegisterFake() {
    fake_.initialise = [](const ReferenceDataStore& store) {
      return store.FindList("Approach") != nullptr;
    };
    processor_.RegisterModeForTesting(&fake_);
  }

  TestDataSet data_;
  FakeMode fake_{"TEST"};
  Processor processor_;
};

TEST_F(PrepareTest, GoodDataPreparesAndRegistersEveryMode) {
  RegisterFake();
  EXPECT_TRUE(processor_.Prepare(data_.Write().c_str()));
  EXPECT_EQ(fake_.initialiseCalls, 1);
  EXPECT_FALSE(AnswersUnknownMethod(processor_, "TEST"));
  const std::string schema = SchemaWhole(processor_);
  EXPECT_EQ(PublishedModes(schema), AllModeNames());

  // Preparing again initialises every mode again and changes nothing that is published.
  EXPECT_TRUE(processor_.Prepare(data_.Write().c_str()));
  EXPECT_EQ(fake_.initialiseCalls, 2);
  EXPECT_EQ(SchemaWhole(processor_), schema);
}

TEST_F(PrepareTest, AnyMissingFileFailsAndLeavesNoModeRegistered) {
  for (int table = 0; table < TestDataSet::kTableCount; ++table) {
    TestDataSet data = TestDataSet::WithModeBasics();
    data.Omit(static_cast<TestDataSet::Table>(table));
    RegisterFake();
    EXPECT_FALSE(processor_.Prepare(data.Write().c_str())) << "table " << table;
    EXPECT_TRUE(AnswersUnknownMethod(processor_, "TEST")) << "table " << table;
    EXPECT_EQ(PublishedModes(SchemaWhole(processor_)), std::vector<std::string>());
  }
  EXPECT_EQ(fake_.initialiseCalls, 0);
}

TEST_F(PrepareTest, PathWithoutTrailingSeparatorFindsNoFile) {
  std::string folder = data_.Write();
  ASSERT_EQ(folder.back(), '/');
  folder.pop_back();
  EXPECT_FALSE(processor_.Prepare(folder.c_str()));
  EXPECT_TRUE(processor_.Prepare((folder + "/").c_str()));
  EXPECT_FALSE(processor_.Prepare(""));
  EXPECT_FALSE(processor_.Prepare(nullptr));
}

TEST_F(PrepareTest, DataNamingAMissingRuleListFailsQuietly) {
  data_.Trigger("Core1", "ICD", "J189", "NoSuchRules", "DZ11A", "Default", "");
  RegisterFake();
  bool prepared = true;
  EXPECT_NO_THROW(prepared = processor_.Prepare(data_.Write().c_str()));
  EXPECT_FALSE(prepared);
  EXPECT_EQ(fake_.initialiseCalls, 0);
  EXPECT_TRUE(AnswersUnknownMethod(processor_, "TEST"));
}

TEST_F(PrepareTest, FailedPreparationAfterAGoodOneStopsAllGrouping) {
  RegisterFake();
  ASSERT_TRUE(processor_.Prepare(data_.Write().c_str()));
  const std::vector<std::string> built = AllModeNames();
  for (const std::string& name : built) EXPECT_FALSE(AnswersUnknownMethod(processor_, name));

  TestDataSet broken = TestDataSet::WithModeBasics();
  broken.Omit(TestDataSet::kRuleDefs);
  EXPECT_FALSE(processor_.Prepare(broken.Write().c_str()));
  EXPECT_TRUE(AnswersUnknownMethod(processor_, "TEST"));
  for (const std::string& name : built) EXPECT_TRUE(AnswersUnknownMethod(processor_, name));
  EXPECT_EQ(PublishedModes(SchemaWhole(processor_)), std::vector<std::string>());

  // A good preparation brings the built modes back.
  EXPECT_TRUE(processor_.Prepare(data_.Write().c_str()));
  EXPECT_EQ(PublishedModes(SchemaWhole(processor_)), built);
}

TEST_F(PrepareTest, InitialisesEveryModeInKeyOrderAndAndsTheResults) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<FakeMode>> modes;
  for (const char* name : {"PCC", "NRD", "NCC", "NAC", "EM", "APC", "ACC"}) {
    modes.push_back(std::make_unique<FakeMode>(name));
    modes.back()->initialiseLog = &log;
    processor_.RegisterModeForTesting(modes.back().get());
  }
  modes[5]->initialise = [](const ReferenceDataStore&) { return false; };  // "APC"
  EXPECT_FALSE(processor_.Prepare(data_.Write().c_str()));
  EXPECT_EQ(log, (std::vector<std::string>{"ACC", "APC", "EM", "NAC", "NCC", "NRD", "PCC"}));
  // A mode that failed to initialise stays registered.
  EXPECT_FALSE(AnswersUnknownMethod(processor_, "APC"));

  modes[5]->initialise = nullptr;
  log.clear();
  EXPECT_TRUE(processor_.Prepare(data_.Write().c_str()));
  EXPECT_EQ(log.size(), 7u);
}

TEST_F(PrepareTest, ModeWhoseInitialiseThrowsIsWithdrawn) {
  FakeMode other("APC");
  processor_.RegisterModeForTesting(&other);
  fake_.initialise = [](const ReferenceDataStore&) -> bool { throw std::runtime_error("x"); };
  processor_.RegisterModeForTesting(&fake_);
  bool prepared = true;
  EXPECT_NO_THROW(prepared = processor_.Prepare(data_.Write().c_str()));
  EXPECT_FALSE(prepared);
  EXPECT_EQ(other.initialiseCalls, 1);
  EXPECT_TRUE(AnswersUnknownMethod(processor_, "TEST"));
  EXPECT_FALSE(AnswersUnknownMethod(processor_, "APC"));
}

TEST_F(PrepareTest, DataKeyDecidesWhetherTheTablesRead) {
  const std::string otherKey = "OtherKey-12345";
  ASSERT_NE(otherKey, DefaultTestKey());
  const std::string folder = data_.Write(otherKey);

  RegisterFake();
  EXPECT_FALSE(processor_.Prepare(folder.c_str()));  // garbage under the default key
  EXPECT_TRUE(processor_.SetDataKey(otherKey.c_str()));
  RegisterFake();
  EXPECT_TRUE(processor_.Prepare(folder.c_str()));
  // A refused key leaves the key as it was.
  EXPECT_FALSE(processor_.SetDataKey(nullptr));
  EXPECT_FALSE(processor_.SetDataKey(""));
  RegisterFake();
  EXPECT_TRUE(processor_.Prepare(folder.c_str()));
  EXPECT_TRUE(processor_.SetDataKey(DefaultTestKey().c_str()));
  RegisterFake();
  EXPECT_FALSE(processor_.Prepare(folder.c_str()));
}

// The same through the exported functions and the library's own processor.
class ExportedPrepareTest : public testing::Test {
 protected:
  ~ExportedPrepareTest() override { CS_SetDataKey(DefaultTestKey().c_str()); }
};

TEST_F(ExportedPrepareTest, MissingFileLeavesEveryGroupUnknown) {
  TestDataSet good = TestDataSet::WithModeBasics();
  ASSERT_TRUE(good.Prepare());
  TestDataSet data = TestDataSet::WithModeBasics();
  data.Omit(TestDataSet::kCode);
  EXPECT_FALSE(data.Prepare());
  for (const char* group : {"APC", "ACC", "PCC", "NCC", "NAC", "EM", "NRD"}) {
    EXPECT_NE(Group(RequestFor(group)).find(kUnknownMethod), std::string::npos) << group;
  }
  EXPECT_EQ(PublishedModes(Schema()), std::vector<std::string>());
}

TEST_F(ExportedPrepareTest, DataKeyReachesTheNextPreparation) {
  const std::string otherKey = "OtherKey-12345";
  TestDataSet data = TestDataSet::WithModeBasics();
  const std::string folder = data.Write(otherKey);
  // Tables deciphered with the wrong key read as garbage, so the modes miss their lists.
  EXPECT_FALSE(CS_Prepare(folder.c_str()));
  EXPECT_TRUE(CS_SetDataKey(otherKey.c_str()));
  EXPECT_FALSE(CS_SetDataKey(nullptr));
  EXPECT_TRUE(CS_Prepare(folder.c_str()));
  EXPECT_EQ(PublishedModes(Schema()), AllModeNames());
}

}  // namespace
}  // namespace tkb
