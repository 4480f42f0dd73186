#include "synth_arguments.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "command_line.h"

namespace tkbtool {
namespace {

bool ParseNumber(const std::string& text, double low, double high, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && *value >= low && *value <= high;
}

// A count or seed: a fraction would be cut silently to another value.
bool ParseWholeNumber(const std::string& text, double low, double high, double* value) {
  return ParseNumber(text, low, high, value) && *value == std::floor(*value);
}

// Sets the option `name` from `value`; false with *error for a value out of its range.
bool ApplyOption(const std::string& name, const std::string& value, SynthOptions* options,
                 std::string* error) {
  double number = 0;
  if (name == "--seed" && ParseWholeNumber(value, 0, 1e15, &number)) {
    options->seed = static_cast<uint64_t>(number);
  } else if (name == "--scale" && ParseNumber(value, 0.001, 10, &number)) {
    options->scale = number;
  } else if (name == "--spells" && ParseWholeNumber(value, 1, 1e8, &number)) {
    options->spells = static_cast<int>(number);
  } else {
    *error = name == "--seed"    ? "--seed must be a whole number from 0 to 10^15"
             : name == "--scale" ? "--scale must be a number from 0.001 to 10"
                                 : "--spells must be a whole number from 1 to 10^8";
    return false;
  }
  return true;
}

}  // namespace

bool ParseSynthArguments(int argc, char** argv, SynthArguments* arguments, std::string* error) {
  CommandLine line;
  const std::vector<OptionSpec> specs = {{"--seed", true},
                                         {"--scale", true},
                                         {"--spells", true},
                                         {"--help", false},
                                         {"--version", false}};
  if (!line.Parse(argc, argv, specs, error)) return false;
  for (const auto& [name, value] : line.options()) {
    if (name == "--help" || name == "--version") {
      arguments->action = name == "--help" ? SynthArguments::kHelp : SynthArguments::kVersion;
      return true;
    }
    if (!ApplyOption(name, value, &arguments->options, error)) return false;
  }
  if (line.operands().size() != 2) {
    *error = "expected TABLE_DIR and REQUEST_DIR";
    return false;
  }
  arguments->tableDir = line.operands()[0];
  arguments->requestDir = line.operands()[1];
  return true;
}

}  // namespace tkbtool
