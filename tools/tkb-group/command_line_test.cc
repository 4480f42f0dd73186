#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tkbtool {
namespace {

const std::vector<OptionSpec> kSpecs = {{"--data", true}, {"--quiet", false}, {"--help", false}};

// Parses the words as a command line (the tool's name first).
bool ParseWords(std::vector<std::string> words, CommandLine* line, std::string* error) {
  words.insert(words.begin(), "tool");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  return line->Parse(static_cast<int>(argv.size()), argv.data(), kSpecs, error);
}

TEST(CommandLineTest, ValuesComeAfterASpaceOrAnEqualsSign) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(
      ParseWords({"--data", "a/", "in.csv", "--data=b=c", "-h", "--quiet", "-", "--", "--quiet"},
                 &line, &error))
      << error;
  using Options = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(line.options(),
            Options({{"--data", "a/"}, {"--data", "b=c"}, {"--help", ""}, {"--quiet", ""}}));
  EXPECT_EQ(line.operands(), std::vector<std::string>({"in.csv", "-", "--quiet"}));
}

TEST(CommandLineTest, ErrorsNameTheOptionButNeverItsValue) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  const Case cases[] = {
      {{"--dat", "x"}, "unknown option --dat"},  // no abbreviations
      {{"--key=Secret"}, "unknown option --key"}, {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--data"}, "--data needs a value"},       {{"-q"}, "unknown option -q"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseWords(c.words, &line, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace tkbtool
