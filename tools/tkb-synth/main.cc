// tkb-synth: generates a reference data set of realistic size (the six plaintext tables that
// `tkb-pack build` enciphers) and grouping requests for every mode (one JSONL file a mode), for
// benchmarks and load tests. See Usage() for the command line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code_sets.h"
#include "plain_tables.h"
#include "random.h"
#include "reference_generator.h"
#include "request_generator.h"

namespace tkbtool {
namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

void Usage(std::FILE* out) {
  std::fputs(
      "usage: tkb-synth [--seed N] [--scale X] [--spells N] TABLE_DIR REQUEST_DIR\n"
      "Generates a reference data set and grouping requests. The same options give the same\n"
      "files byte for byte.\n"
      "\n"
      "  TABLE_DIR    receives the six plaintext tables (ValidationLists.csv, Lists.csv,\n"
      "               RuleDefs.csv, TriggerAndRulesToTkb.csv, Combination.csv, Code.csv);\n"
      "               pack them with `tkb-pack build TABLE_DIR OUT_DIR`\n"
      "  REQUEST_DIR  receives apc.jsonl, acc.jsonl, pcc.jsonl, ncc.jsonl, nac.jsonl,\n"
      "               em.jsonl and nrd.jsonl, one request document a line\n"
      "\n"
      "  --seed N     the random seed (default 1)\n"
      "  --scale X    the size of the code universe and the tables (default 1: some 16,000\n"
      "               diagnoses, 11,000 procedures and 20 MB of tables)\n"
      "  --spells N   admitted care spells (default 20000); the other modes get a share of it\n"
      "\n"
      "exit status: 0 done, 1 a file could not be written, 2 usage error.\n",
      out);
}

struct Arguments {
  SynthOptions options;
  std::string tableDir;
  std::string requestDir;
};

bool ParseNumber(const std::string& text, double low, double high, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && *value >= low && *value <= high;
}

// A count or seed: a fraction would be cut silently to another value.
bool ParseWholeNumber(const std::string& text, double low, double high, double* value) {
  return ParseNumber(text, low, high, value) && *value == std::floor(*value);
}

// False with *error for a malformed command line; *help for --help.
bool ParseArguments(int argc, char** argv, Arguments* arguments, bool* help, std::string* error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      *help = true;
      return true;
    }
    if (arg == "--seed" || arg == "--scale" || arg == "--spells") {
      double value = 0;
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      const std::string text = argv[++i];
      if (arg == "--seed" && ParseWholeNumber(text, 0, 1e15, &value)) {
        arguments->options.seed = static_cast<uint64_t>(value);
      } else if (arg == "--scale" && ParseNumber(text, 0.001, 10, &value)) {
        arguments->options.scale = value;
      } else if (arg == "--spells" && ParseWholeNumber(text, 1, 1e8, &value)) {
        arguments->options.spells = static_cast<int>(value);
      } else {
        *error = "bad value for " + arg + ": " + text;
        return false;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option " + arg;
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    *error = "expected TABLE_DIR and REQUEST_DIR";
    return false;
  }
  arguments->tableDir = positional[0];
  arguments->requestDir = positional[1];
  return true;
}

bool MakeFolder(const std::string& folder, std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) *error = "cannot create " + folder + ": " + code.message();
  return !code;
}

bool WriteRequests(const std::string& path, const std::vector<std::string>& requests,
                   std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& request : requests) out << request << '\n';
  if (!out.flush()) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

int Run(const Arguments& arguments) {
  std::string error;
  if (!MakeFolder(arguments.tableDir, &error) || !MakeFolder(arguments.requestDir, &error)) {
    std::fprintf(stderr, "tkb-synth: %s\n", error.c_str());
    return kFailure;
  }
  const SynthOptions& options = arguments.options;
  Random random(options.seed);
  const CodeSets codes = BuildCodeSets(options, &random);
  const PlainTables tables = GenerateReferenceData(options, codes, &random);
  if (!tables.WriteTo(arguments.tableDir, &error)) {
    std::fprintf(stderr, "tkb-synth: %s\n", error.c_str());
    return kFailure;
  }
  std::fprintf(stderr, "tkb-synth: %zu bytes of tables in %s\n", tables.TotalBytes(),
               arguments.tableDir.c_str());

  uint64_t stream = 0;
  for (const RequestMode& mode : kRequestModes) {
    // Each mode draws from its own stream, so its requests do not depend on the tables.
    Random requestRandom(options.seed * 1000003 + ++stream);
    const int count = std::max(1, options.spells * mode.percentOfSpells / 100);
    const std::vector<std::string> requests =
        GenerateRequests(mode.group, count, codes, &requestRandom);
    if (!WriteRequests(arguments.requestDir + "/" + mode.fileName, requests, &error)) {
      std::fprintf(stderr, "tkb-synth: %s\n", error.c_str());
      return kFailure;
    }
  }
  return 0;
}

}  // namespace
}  // namespace tkbtool

int main(int argc, char** argv) {
  tkbtool::Arguments arguments;
  bool help = false;
  std::string error;
  if (!tkbtool::ParseArguments(argc, argv, &arguments, &help, &error)) {
    std::fprintf(stderr, "tkb-synth: %s\nTry 'tkb-synth --help'.\n", error.c_str());
    return tkbtool::kUsageError;
  }
  if (help) {
    tkbtool::Usage(stdout);
    return 0;
  }
  return tkbtool::Run(arguments);
}
