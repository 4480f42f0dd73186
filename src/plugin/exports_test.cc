#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "testing/fake_mode.h"
#include "testing/plugin_client.h"
#include "testing/test_data_set.h"
#include "tkbgroup/plugin.h"

namespace tkb {
namespace {

TEST(ExportsTest, IdentityConstants) {
  EXPECT_EQ(GetVersion(), 11);
  EXPECT_EQ(CS_VersionMjr(), 1);
  EXPECT_EQ(CS_VersionMnr(), 0);
  EXPECT_STREQ(CS_PluginName(), "Q_4071");
  EXPECT_STREQ(CS_ProtocolFormat(), "JSON");
  EXPECT_STREQ(CS_Description(), "Payment Tessary 2019-20");
}

TEST(ExportsTest, InfoFillsTheCallersRecord) {
  PluginInfo info = {-1, -1, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(Info(&info), &info);
  EXPECT_EQ(info.versionMajor, 1);
  EXPECT_EQ(info.versionMinor, 0);
  EXPECT_STREQ(info.name, "Q_4071");
  EXPECT_STREQ(info.type, "Processor");
  EXPECT_STREQ(info.protocol, "JSON");
  EXPECT_STREQ(info.description, "Payment Tessary 2019-20");
  EXPECT_EQ(Info(nullptr), nullptr);
}

TEST(ExportsTest, GetPluginReturnsOneObject) {
  IProcessor* plugin = GetPlugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(GetPlugin(), plugin);
}

TEST(ExportsTest, ProcessForwardsTheBufferRules) {
  std::string area(300, '#');
  EXPECT_EQ(CS_Process(nullptr, "{}", &area[0], 255), 0u);
  EXPECT_EQ(area, std::string(300, '#'));
  EXPECT_EQ(CS_Process(nullptr, nullptr, &area[0], 256), 3u);
  EXPECT_EQ(area.substr(0, 3), std::string("{}\0", 3));
  EXPECT_EQ(Group(nullptr), "{}");
  // Never a registered name, whatever other tests prepared.
  EXPECT_EQ(Group(R"({"Group":"apc","Spell":{}})").substr(0, 28),
            R"({"Success":false,"Errors":[{)");
  EXPECT_EQ(GetPlugin()->Process(nullptr, nullptr, &area[0], 300), 3u);
}

TEST(ExportsTest, SchemaThroughTheExportAndThroughTheInterfaceAgree) {
  std::string area(16, '#');
  EXPECT_EQ(CS_GetSchema(&area[0], 16), Schema().size());
  EXPECT_EQ(Schema(), SchemaWhole(*GetPlugin()));
  EXPECT_EQ(Schema().substr(0, 15), area.substr(0, 15));
}

TEST(ExportsTest, DataKeyRefusesNullAndEmpty) {
  EXPECT_FALSE(CS_SetDataKey(nullptr));
  EXPECT_FALSE(CS_SetDataKey(""));
  EXPECT_TRUE(CS_SetDataKey(DefaultTestKey().c_str()));
}

// Whichever export runs first constructs the one processor: in a fresh process, make the first
// call, then check that GetPlugin and the exports serve the same object.
using FirstCall = void (*)();

void FirstProcess() {
  char buffer[256];
  CS_Process(nullptr, nullptr, buffer, sizeof(buffer));
}
void FirstSchema() { CS_GetSchema(nullptr, 0); }
void FirstPrepare() { CS_Prepare("/nonexistent/"); }
void FirstDataKey() { CS_SetDataKey(DefaultTestKey().c_str()); }
void FirstPlugin() { GetPlugin(); }

void CheckOneProcessorAfter(FirstCall first) {
  first();
  IProcessor* plugin = GetPlugin();
  if (plugin == nullptr || GetPlugin() != plugin) std::exit(1);
  TestDataSet data = TestDataSet::WithModeBasics();
  plugin->Prepare(data.Write().c_str());
  // The preparation through the pointer shows in the export's schema and the other way round.
  if (Schema() != SchemaWhole(*plugin)) std::exit(2);
  CS_Prepare("/nonexistent/");
  if (SchemaWhole(*plugin).find(R"("Modes":[])") == std::string::npos) std::exit(3);
  std::exit(0);
}

TEST(ExportsDeathTest, GetPluginServesTheObjectHoweverTheFirstCallCame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (FirstCall first : {FirstProcess, FirstSchema, FirstPrepare, FirstDataKey, FirstPlugin}) {
    EXPECT_EXIT(CheckOneProcessorAfter(first), testing::ExitedWithCode(0), "");
  }
}

// The shared library exports the host interface and nothing else.
TEST(ExportsTest, LibraryExportsOnlyTheHostInterface) {
  const std::string library = std::string(TKB_BINARY_DIR) + "libtkbgroup.so";
  if (std::FILE* file = std::fopen(library.c_str(), "rb")) {
    std::fclose(file);
  } else {
    GTEST_SKIP() << library << " is not built";
  }
  const std::string command = "nm -D --defined-only -C '" + library + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <kind> <name>"
    size_t kindEnd = text.find(' ', text.find(' ') + 1);
    if (kindEnd != std::string::npos) names.insert(text.substr(kindEnd + 1));
  }
  ASSERT_EQ(pclose(pipe), 0) << command;
  const std::set<std::string> expected = {
      "GetVersion",
      "GetPlugin",
      "Info",
      "CS_PluginName",
      "CS_ProtocolFormat",
      "CS_Description",
      "CS_VersionMjr",
      "CS_VersionMnr",
      "CS_SetDataKey",
      "CS_Prepare",
      "CS_Process",
      "CS_ProcessExplained",
      "CS_GetSchema",
      "IProcessor::IProcessor()",
      "IProcessor::IProcessor(IProcessor const&)",
      "IProcessor::operator=(IProcessor const&)",
      "IProcessor::~IProcessor()",
      "vtable for IProcessor",
      "typeinfo for IProcessor",
      "typeinfo name for IProcessor",
  };
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace tkb
