#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "code_sets.h"
#include "plain_tables.h"
#include "pricing.h"
#include "random.h"
#include "refdata/reference_tables.h"
#include "reference_generator.h"
#include "request_generator.h"
#include "request_writer.h"
#include "synth_arguments.h"
#include "tariff.h"
#include "tariff_generator.h"
#include "testing/plugin_client.h"
#include "testing/test_data_set.h"

namespace tkbtool {
namespace {

struct Generated {
  CodeSets codes;
  PlainTables tables;
};

Generated Generate(const SynthOptions& options) {
  Random random(options.seed);
  Generated generated;
  generated.codes = BuildCodeSets(options, &random);
  generated.tables = GenerateReferenceData(options, generated.codes, &random);
  return generated;
}

SynthOptions Small(uint64_t seed = 7) {
  SynthOptions options;
  options.seed = seed;
  options.scale = 0.03;
  return options;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

TEST(SynthTest, SameOptionsGiveTheSameBytesAndAnotherSeedOtherBytes) {
  const Generated first = Generate(Small());
  const Generated again = Generate(Small());
  const Generated other = Generate(Small(8));
  for (int table = 0; table < PlainTables::kTableCount; ++table) {
    const auto name = static_cast<PlainTables::Table>(table);
    EXPECT_EQ(first.tables.Text(name), again.tables.Text(name))
        << tkb::PlaintextTableFileName(name);
  }
  EXPECT_NE(first.tables.Text(PlainTables::kLists), other.tables.Text(PlainTables::kLists));

  Random one(3), two(3);
  EXPECT_EQ(GenerateRequests("APC", 50, first.codes, &one),
            GenerateRequests("APC", 50, first.codes, &two));
}

TEST(SynthTest, RealisticScaleMeetsTheSizesOfARelease) {
  const Generated generated = Generate(SynthOptions());
  const PlainTables& tables = generated.tables;
  EXPECT_GE(tables.TotalBytes(), 20u * 1000 * 1000);

  std::map<std::string, size_t> validationRows;
  for (const std::string& line : Lines(tables.Text(PlainTables::kValidationLists))) {
    ++validationRows[Fields(line)[0]];
  }
  EXPECT_GE(validationRows["ICD"], 12000u);
  EXPECT_GE(validationRows["OPCS"], 10000u);

  std::map<std::string, size_t> listRows;
  for (const std::string& line : Lines(tables.Text(PlainTables::kLists)))
    ++listRows[Fields(line)[0]];
  EXPECT_GE(listRows["ProcHier"], 10000u);
  EXPECT_GE(listRows["DiagHier"], 12000u);
  EXPECT_GE(listRows["MTPH"], 1000u);
  EXPECT_GE(listRows["CC01_CC"], 1000u);
  EXPECT_GE(listRows["AGE_GE65"], 50u);

  // Entries per trigger value of the two main trigger tables, and the rules of each rule list.
  std::map<std::string, std::map<std::string, int>> entries;
  const std::vector<std::string> triggers = Lines(tables.Text(PlainTables::kTriggers));
  for (size_t i = 1; i < triggers.size(); ++i) {
    const std::vector<std::string> fields = Fields(triggers[i]);
    ASSERT_EQ(fields.size(), 8u) << triggers[i];
    ++entries[fields[0] + "/" + fields[1]][fields[2]];
  }
  EXPECT_NEAR(static_cast<double>(entries["Core1/ICD"].size()), 15000, 500);
  EXPECT_NEAR(static_cast<double>(entries["Core1/OPCS"].size()), 10000, 300);
  for (const char* table : {"Core1/ICD", "Core1/OPCS"}) {
    for (const auto& value : entries[table]) {
      ASSERT_GE(value.second, 1) << table << " " << value.first;
      // One to four entries, a paediatric or age-conflict entry ahead of them at most.
      ASSERT_LE(value.second, 5) << table << " " << value.first;
    }
  }
  std::map<std::string, int> rulesPerList;
  for (const std::string& line : Lines(tables.Text(PlainTables::kRuleDefs))) {
    ++rulesPerList[Fields(line)[0]];
  }
  for (const auto& list : rulesPerList) ASSERT_LE(list.second, 4) << list.first;
  EXPECT_GE(rulesPerList.size(), 6000u);
}

// A data set of small scale goes through the real packing and preparation; every mode is
// registered and answers every generated request without an internal error.
// Prepares the plug-in of the test over the generated tables.
bool PrepareGenerated(const Generated& generated) {
  tkb::TestDataSet data;
  for (int table = 0; table < PlainTables::kTableCount; ++table) {
    const auto name = static_cast<PlainTables::Table>(table);
    std::vector<std::string> lines = Lines(generated.tables.Text(name));
    // The data set writes the header lines of these two tables itself.
    const bool hasHeader = name == PlainTables::kTriggers || name == PlainTables::kCombination;
    for (size_t i = hasHeader ? 1 : 0; i < lines.size(); ++i) {
      data.Line(static_cast<tkb::TestDataSet::Table>(table), lines[i]);
    }
  }
  return data.Prepare();
}

TEST(SynthTest, EveryModePreparesAndGroupsTheGeneratedRequests) {
  const Generated generated = Generate(Small());
  ASSERT_TRUE(PrepareGenerated(generated));
  const std::string schema = tkb::Schema();
  for (const RequestMode& mode : kRequestModes) {
    EXPECT_NE(schema.find(std::string("\"Name\":\"") + mode.group + "\""), std::string::npos)
        << mode.group;
  }

  Random random(11);
  for (const RequestMode& mode : kRequestModes) {
    int grouped = 0;
    const std::vector<std::string> requests =
        GenerateRequests(mode.group, 200, generated.codes, &random);
    ASSERT_EQ(requests.size(), 200u);
    for (const std::string& request : requests) {
      const std::string response = tkb::Group(request);
      ASSERT_EQ(response.find("PLUGIN"), std::string::npos) << request << "\n" << response;
      rapidjson::Document document;
      ASSERT_FALSE(document.Parse(response.c_str()).HasParseError()) << response;
      const rapidjson::Value& episodes = document["Episodes"];
      for (const rapidjson::Value& episode : episodes.GetArray()) {
        if (episode.HasMember("TKB") && episode["TKB"].GetString()[0] != 'U') ++grouped;
      }
    }
    // Most records group: the benchmarks measure the grouping, not the error paths.
    EXPECT_GE(grouped, 100) << mode.group;
  }
}

TEST(SynthTest, TheTariffPricesMostOfTheGeneratedActivity) {
  const Generated generated = Generate(Small());
  const std::string text = GenerateTariff(generated.tables, 7);
  EXPECT_EQ(text, GenerateTariff(generated.tables, 7));
  EXPECT_NE(text, GenerateTariff(generated.tables, 8));
  Tariff tariff;
  std::string error;
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  ASSERT_TRUE(tariff.Read(file, "tariff.csv", &error)) << error;
  std::fclose(file);
  EXPECT_GT(tariff.rows(), 50u);

  ASSERT_TRUE(PrepareGenerated(generated));
  Random random(5);
  for (const char* mode : {"APC", "EM", "NAC"}) {
    size_t grouped = 0, priced = 0;
    for (std::string request : GenerateRequests(mode, 200, generated.codes, &random)) {
      std::vector<std::string> added;
      AskForPricingItems(&request, &added);
      rapidjson::Document response;
      response.Parse(tkb::Group(request).c_str());
      ResponsePrices prices;
      PriceResponse(tariff, mode, response, &prices);
      std::vector<UnitPrice> units = prices.episodes;
      if (std::string(mode) == "APC") units = {prices.spell};
      for (const UnitPrice& unit : units) {
        if (unit.tkb.empty() || unit.tkb[0] == 'U') continue;
        ++grouped;
        if (unit.priced()) ++priced;
      }
    }
    // A real group goes unpriced only where the tariff leaves it out or lacks its route.
    EXPECT_GE(priced * 10, grouped * 8) << mode << ": " << priced << " of " << grouped;
  }
}

TEST(SynthTest, AdmittedCareRequestsHaveTheShapesOfAnExtract) {
  const Generated generated = Generate(Small());
  Random random(5);
  const std::set<char> qualifiers = {'Y', 'Z'};
  std::set<size_t> episodeCounts;
  for (const std::string& request : GenerateRequests("APC", 500, generated.codes, &random)) {
    rapidjson::Document document;
    ASSERT_FALSE(document.Parse(request.c_str()).HasParseError()) << request;
    const rapidjson::Value& episodes = document["Spell"]["Episodes"];
    ASSERT_GE(episodes.Size(), 1u);
    ASSERT_LE(episodes.Size(), 3u);
    episodeCounts.insert(episodes.Size());
    for (const rapidjson::Value& episode : episodes.GetArray()) {
      ASSERT_GE(episode["Diagnosis"].Size(), 1u);
      ASSERT_LE(episode["Diagnosis"].Size(), 12u);
      if (!episode.HasMember("Procedure")) continue;
      int main = 0;
      for (const rapidjson::Value& code : episode["Procedure"].GetArray()) {
        if (qualifiers.count(code.GetString()[0]) == 0) ++main;
      }
      ASSERT_LE(main, 8) << request;
    }
  }
  EXPECT_EQ(episodeCounts, (std::set<size_t>{1, 2, 3}));
}

TEST(SynthTest, DateTextCountsCalendarDays) {
  const std::pair<int, const char*> cases[] = {
      {0, "20190101"},   {31, "20190201"},  {59, "20190301"},  {364, "20191231"},
      {365, "20200101"}, {424, "20200229"}, {425, "20200301"}, {730, "20201231"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateText(c.first), c.second) << c.first;
}

// Parses `words` (the program name first) as tkb-synth's command line.
bool ParseWords(std::vector<std::string> words, SynthArguments* arguments, std::string* error) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  return ParseSynthArguments(static_cast<int>(argv.size()), argv.data(), arguments, error);
}

TEST(SynthArgumentsTest, OptionsTakeBothFormsAndRefuseWhatIsNoValue) {
  struct Case {
    std::vector<std::string> words;
    std::string error;  // "" when the line parses
    uint64_t seed;
    double scale;
    int spells;
  };
  const Case cases[] = {
      {{"t", "tables", "requests"}, "", 1, 1.0, 20000},
      {{"t", "--seed", "7", "--scale=0.5", "--spells=300", "tables", "requests"}, "", 7, 0.5, 300},
      {{"t", "tables", "--seed=9", "requests"}, "", 9, 1.0, 20000},
      {{"t", "--", "--tables", "requests"}, "", 1, 1.0, 20000},
      {{"t", "--seed=1.5", "a", "b"}, "--seed must be a whole number from 0 to 10^15", 0, 0, 0},
      {{"t", "--scale", "0", "a", "b"}, "--scale must be a number from 0.001 to 10", 0, 0, 0},
      {{"t", "--spells=", "a", "b"}, "--spells must be a whole number from 1 to 10^8", 0, 0, 0},
      {{"t", "--spells"}, "--spells needs a value", 0, 0, 0},
      {{"t", "--spell=3", "a", "b"}, "unknown option --spell", 0, 0, 0},
      {{"t", "--help=yes"}, "--help takes no value", 0, 0, 0},
      {{"t", "tables"}, "expected TABLE_DIR and REQUEST_DIR", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SynthArguments arguments;
    std::string error;
    bool parsed = ParseWords(c.words, &arguments, &error);
    EXPECT_EQ(parsed, c.error.empty()) << c.words[1];
    EXPECT_EQ(error, c.error) << c.words[1];
    if (!parsed) continue;
    EXPECT_EQ(arguments.action, SynthArguments::kGenerate);
    EXPECT_EQ(arguments.options.seed, c.seed);
    EXPECT_EQ(arguments.options.scale, c.scale);
    EXPECT_EQ(arguments.options.spells, c.spells);
    EXPECT_EQ(arguments.requestDir, "requests");
  }
  SynthArguments arguments;
  std::string error;
  ASSERT_TRUE(ParseWords({"t", "--version"}, &arguments, &error));
  EXPECT_EQ(arguments.action, SynthArguments::kVersion);
  ASSERT_TRUE(ParseWords({"t", "-h"}, &arguments, &error));
  EXPECT_EQ(arguments.action, SynthArguments::kHelp);
}

// What the tool itself prints, with its exit status, for a command line.
std::string RunTool(const std::string& arguments) {
  std::string output;
  FILE* pipe =
      popen((std::string(TKB_SYNTH_PATH) + " " + arguments + " 2>&1; echo status=$?").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
  pclose(pipe);
  return output;
}

TEST(SynthArgumentsTest, TheToolReportsAUsageErrorInOneLineAndPrintsItsVersion) {
  EXPECT_EQ(RunTool("--spells=0 a b"),
            "tkb-synth: --spells must be a whole number from 1 to 10^8\n"
            "Try 'tkb-synth --help'.\nstatus=2\n");
  EXPECT_EQ(RunTool("--bogus"),
            "tkb-synth: unknown option --bogus\nTry 'tkb-synth --help'.\n"
            "status=2\n");
  EXPECT_EQ(RunTool("--version").rfind("tkb-synth (tkbgroup) ", 0), 0u);
  EXPECT_NE(RunTool("--help").find("--name VALUE or --name=VALUE"), std::string::npos);
}

}  // namespace
}  // namespace tkbtool
