// The sample requests of every mode, grouped over the packed sample data set, each response
// compared with its golden line (data/sample/requests/<mode>.expected.jsonl). Any change of
// output therefore shows in review as a change of a golden file. The goldens were checked by
// hand when first written; a difference here is either a fault or a change to look at and bless
// by rewriting the golden line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/plugin_client.h"
#include "testing/test_data_set.h"
#include "tkbgroup/plugin.h"

namespace tkb {
namespace {

const char kRequestFolder[] = TKB_SOURCE_DIR "data/sample/requests/";

// The lines of a file without their line ends; a missing file gives no lines.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

// Another test of this binary may have prepared the one processor over other data or another
// key, so every test prepares it again over the sample set.
bool PrepareSample() {
  return CS_SetDataKey(DefaultTestKey().c_str()) && CS_Prepare(TKB_SAMPLE_DATA_DIR);
}

TEST(SampleDataTest, PreparesEveryMode) {
  ASSERT_TRUE(PrepareSample());
  const std::string schema = Schema();
  for (const char* mode : {"APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"}) {
    EXPECT_NE(schema.find(std::string(R"({"Name":")") + mode + R"(","Description")"),
              std::string::npos)
        << mode;
  }
}

class SampleRequestsTest : public testing::TestWithParam<const char*> {};

TEST_P(SampleRequestsTest, ResponsesMatchTheGoldenLines) {
  ASSERT_TRUE(PrepareSample());
  const std::string base = std::string(kRequestFolder) + GetParam();
  const std::vector<std::string> requests = ReadLines(base + ".jsonl");
  const std::vector<std::string> golden = ReadLines(base + ".expected.jsonl");
  ASSERT_FALSE(requests.empty()) << base << ".jsonl";
  ASSERT_EQ(requests.size(), golden.size()) << "one golden response per request line";
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(Group(requests[i]), golden[i]) << GetParam() << ".jsonl line " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, SampleRequestsTest,
                         testing::Values("apc", "acc", "pcc", "ncc", "nac", "em", "nrd"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace tkb
