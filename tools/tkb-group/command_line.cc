#include "command_line.h"

#include <cstdio>
#include <cstring>

#ifndef TKB_PROJECT_VERSION
#error "the build defines TKB_PROJECT_VERSION"
#endif

namespace tkbtool {
namespace {

const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const OptionSpec& spec : specs) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

}  // namespace

bool CommandLine::Parse(int argc, char** argv, const std::vector<OptionSpec>& specs,
                        std::string* error) {
  options_.clear();
  operands_.clear();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      operands_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    const OptionSpec* spec = FindSpec(specs, name);
    if (spec == nullptr) {
      *error = "unknown option " + name;
      return false;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!spec->takesValue) {
        *error = name + " takes no value";
        return false;
      }
      value = arg.substr(equals + 1);
    } else if (spec->takesValue) {
      if (i + 1 == argc) {
        *error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    options_.emplace_back(name, value);
  }
  return true;
}

int ReportUsageError(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", tool, message.c_str(), tool);
  return 2;
}

std::string ToolVersion(const char* tool) {
  return std::string(tool) + " (tkbgroup) " + TKB_PROJECT_VERSION;
}

}  // namespace tkbtool
