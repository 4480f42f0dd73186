// The schema document, written by a Processor over fake modes.
#include "plugin/schema_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/processor.h"
#include "testing/fake_mode.h"

namespace tkb {
namespace {

const char kHeader[] = R"({"SchemaHeader":{"Format":"SpellEpisode","Version":"1.4"},)";
const char kFixedInputId[] = R"({"Name":"Id","Type":"string","required":"true"})";
const char kFixedOutputs[] =
    R"({"Name":"Id","Type":"string"},{"Name":"Errors","Type":"errorarray"})";

TEST(SchemaWriterTest, WritesTheWholeDocumentOfAMode) {
  FakeMode mode("EM");
  mode.description = "Emergency \"test\"";
  mode.maxEpisodes = 1;
  mode.hideSpellOutput = true;
  mode.inputSpellFields = {"NotPublished"};
  mode.inputEpisodeFields = {"Age", "Invest", "Unknown"};
  mode.outputSpellFields = {"TKB"};
  mode.outputEpisodeFields = {"TKB", "UnbundledTKB"};
  Processor processor;
  processor.RegisterModeForTesting(&mode);
  EXPECT_EQ(
      SchemaWhole(processor),
      std::string(kHeader) +
          R"("SpellEpisode":{"Modes":[{"Name":"EM","Description":"Emergency \"test\"",)"
          R"("MaxEpisodes":1,"HideSpellOutput":true,)"
          R"("InputSpellFields":[{"Name":"Id","Type":"string","persistOnCopy":"true"}],)"
          R"("InputEpisodeFields":[)" +
          kFixedInputId +
          R"(,{"Name":"Age","Type":"string","required":"true"},)"
          R"({"Name":"Invest","Type":"stringarray"},{"Name":"Unknown","Type":""}],)"
          R"("OutputSpellFields":[)" +
          kFixedOutputs + R"(,{"Name":"TKB","Type":"string"}],"OutputEpisodeFields":[)" +
          kFixedOutputs +
          R"(,{"Name":"TKB","Type":"string"},{"Name":"UnbundledTKB","Type":"stringarray"}]}]}})");
}

TEST(SchemaWriterTest, ModesAppearInTheFixedOrderWhateverTheRegistry) {
  Processor processor;
  std::vector<std::unique_ptr<FakeMode>> modes;
  for (const char* name : {"NRD", "PCC", "TEST", "NCC", "ACC", "EM", "NAC", "APC", "apc"}) {
    modes.push_back(std::make_unique<FakeMode>(name));
    processor.RegisterModeForTesting(modes.back().get());
  }
  const std::string schema = SchemaWhole(processor);
  std::vector<std::string> names;
  const std::string marker = R"({"Name":")";
  for (size_t at = schema.find(marker); at != std::string::npos; at = schema.find(marker, at)) {
    at += marker.size();
    size_t end = schema.find('"', at);
    if (schema.compare(end, 15, "\",\"Description\"") == 0) {
      names.push_back(schema.substr(at, end - at));
    }
  }
  // Only the seven names are published; other registered names are not.
  EXPECT_EQ(names, (std::vector<std::string>{"APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"}));
}

TEST(SchemaWriterTest, PublishesTheModesOwnAttributesOrElseTheGlobalOnes) {
  struct Case {
    const char* mode;
    const char* item;
    const char* entry;
  };
  // clang-format off
  const Case cases[] = {
      {"APC", "PROCODET", R"({"Name":"PROCODET","Type":"string","required":"true","default":"XXX",)" R"("persistOnCopy":"true"})"},
      {"NAC", "PROCODET", R"({"Name":"PROCODET","Type":"string","default":"XXX","persistOnCopy":"true"})"},
      {"APC", "Diagnosis", R"({"Name":"Diagnosis","Type":"stringarray","required":"true","requiredLimit":"1",)" R"("uppercase":"true","persistOnCopy":"true","persistOnCopyLimit":"1"})"},
      {"PCC", "Diagnosis", R"({"Name":"Diagnosis","Type":"stringarray","uppercase":"true"})"},
      {"EM", "Age", R"({"Name":"Age","Type":"string","required":"true"})"},
      {"NAC", "Age", R"({"Name":"Age","Type":"string","required":"true","persistOnCopy":"true",)" R"("default":"25"})"},
      {"EM", "Treat", R"({"Name":"Treat","Type":"stringarray"})"},
  };
  // clang-format on
  for (const Case& c : cases) {
    FakeMode mode(c.mode);
    mode.inputEpisodeFields = {c.item};
    Processor processor;
    processor.RegisterModeForTesting(&mode);
    EXPECT_NE(SchemaWhole(processor).find(std::string(R"("InputEpisodeFields":[)") + kFixedInputId +
                                          "," + c.entry + "]"),
              std::string::npos)
        << c.mode << "/" << c.item;
  }

  FakeMode apc("APC");
  Processor processor;
  processor.RegisterModeForTesting(&apc);
  EXPECT_NE(SchemaWhole(processor).find(
                R"("InputSpellFields":[{"Name":"Id","Type":"string","required":"true",)"
                R"("persistOnCopy":"true"}])"),
            std::string::npos);
}

TEST(SchemaWriterTest, ModeWithoutListsHasOnlyTheFixedEntries) {
  FakeMode mode("NCC");
  mode.nullLists = true;
  mode.maxEpisodes = 250;
  mode.hideSpellOutput = false;
  Processor processor;
  processor.RegisterModeForTesting(&mode);
  EXPECT_NE(SchemaWhole(processor).find(
                std::string(R"("MaxEpisodes":250,"HideSpellOutput":false,)"
                            R"("InputSpellFields":[{"Name":"Id","Type":"string",)"
                            R"("persistOnCopy":"true"}],"InputEpisodeFields":[)") +
                kFixedInputId + R"(],"OutputSpellFields":[)" + kFixedOutputs +
                R"(],"OutputEpisodeFields":[)" + kFixedOutputs + "]}]}}"),
            std::string::npos);
}

TEST(SchemaWriterTest, UnpreparedProcessorPublishesNoMode) {
  Processor processor;
  EXPECT_EQ(SchemaWhole(processor), std::string(kHeader) + R"("SpellEpisode":{"Modes":[]}})");
}

TEST(SchemaWriterTest, SmallBuffersGetTheStartAndTheFullLength) {
  FakeMode mode("APC");
  Processor processor;
  processor.RegisterModeForTesting(&mode);
  const std::string schema = SchemaWhole(processor);

  std::string area(24, '#');
  EXPECT_EQ(processor.GetSchema(&area[0], 16), schema.size());
  EXPECT_EQ(area, schema.substr(0, 15) + '\0' + std::string(8, '#'));

  area.assign(24, '#');
  EXPECT_EQ(processor.GetSchema(&area[0], 0), schema.size());
  EXPECT_EQ(processor.GetSchema(nullptr, 100), schema.size());
  EXPECT_EQ(area, std::string(24, '#'));

  area.assign(schema.size() + 1, '#');
  EXPECT_EQ(processor.GetSchema(&area[0], static_cast<uint32_t>(area.size())), area.size());
  EXPECT_EQ(area, schema + '\0');
}

}  // namespace
}  // namespace tkb
