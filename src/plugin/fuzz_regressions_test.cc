// Replays the inputs the fuzz targets once found faulty (fuzz/regressions/<target>/), each
// through the same check as the target, so that a mended fault stays mended in ordinary builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/processor.h"
#include "refdata/data_key.h"
#include "testing/fuzz_checks.h"
#include "testing/scratch_folder.h"

namespace tkb {
namespace {

// The files of a target's regression folder, in name order.
std::vector<std::filesystem::path> RegressionInputs(const std::string& target) {
  std::vector<std::filesystem::path> inputs;
  const std::filesystem::path folder = std::string(TKB_SOURCE_DIR) + "fuzz/regressions/" + target;
  // A target that has found nothing yet has no folder.
  if (!std::filesystem::is_directory(folder)) return inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
      inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressionsTest, RequestsOverTheSampleData) {
  Processor processor;
  ASSERT_TRUE(processor.Prepare(TKB_SAMPLE_DATA_DIR));
  for (const auto& input : RegressionInputs("requests")) {
    EXPECT_EQ(CheckRequest(processor, Contents(input)), "") << input.filename();
  }
}

TEST(FuzzRegressionsTest, ReferenceData) {
  Processor processor;
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const auto& input : RegressionInputs("reference_data")) {
    EXPECT_EQ(CheckReferenceData(processor, Contents(input), folder, DefaultDataKey()), "")
        << input.filename();
  }
}

}  // namespace
}  // namespace tkb
