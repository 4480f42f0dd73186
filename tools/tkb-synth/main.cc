// tkb-synth: generates a reference data set of realistic size (the six plaintext tables that
// `tkb-pack build` enciphers) and grouping requests for every mode (one JSONL file a mode), for
// benchmarks and load tests. See Usage() for the command line.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "code_sets.h"
#include "command_line.h"
#include "plain_tables.h"
#include "random.h"
#include "reference_generator.h"
#include "request_generator.h"
#include "synth_arguments.h"
#include "tariff_generator.h"

namespace tkbtool {
namespace {

constexpr char kTool[] = "tkb-synth";
constexpr int kFailure = 1;

void Usage(std::FILE* out) {
  std::fputs(
      "usage: tkb-synth [--seed N] [--scale X] [--spells N] TABLE_DIR REQUEST_DIR\n"
      "       tkb-synth --help | --version\n"
      "Generates a reference data set and grouping requests. The same options give the same\n"
      "files byte for byte.\n"
      "\n"
      "  TABLE_DIR    receives the six plaintext tables (ValidationLists.csv, Lists.csv,\n"
      "               RuleDefs.csv, TriggerAndRulesToTkb.csv, Combination.csv, Code.csv);\n"
      "               pack them with `tkb-pack build TABLE_DIR OUT_DIR`\n"
      "  REQUEST_DIR  receives apc.jsonl, acc.jsonl, pcc.jsonl, ncc.jsonl, nac.jsonl,\n"
      "               em.jsonl and nrd.jsonl, one request document a line, and tariff.csv,\n"
      "               prices of the data set's TKBs (tkb-group --tariff)\n"
      "\n"
      "  --seed N     the random seed (default 1)\n"
      "  --scale X    the size of the code universe and the tables (default 1: some 16,000\n"
      "               diagnoses, 11,000 procedures and 20 MB of tables)\n"
      "  --spells N   admitted care spells (default 20000); the other modes get a share of it\n"
      "\n"
      "Options are written --name VALUE or --name=VALUE.\n"
      "\n"
      "exit status: 0 done, 1 a file could not be written, 2 usage error.\n",
      out);
}

bool MakeFolder(const std::string& folder, std::string* error) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) *error = "cannot create " + folder + ": " + code.message();
  return !code;
}

bool WriteRequests(const std::string& path, const std::vector<std::string>& requests,
                   std::string* error) {
  std::string text;
  for (const std::string& request : requests) text += request + "\n";
  return WriteTextFile(path, text, error);
}

int Run(const SynthArguments& arguments) {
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

  const std::string tariff = arguments.requestDir + "/tariff.csv";
  if (!WriteTextFile(tariff, GenerateTariff(tables, options.seed), &error)) {
    std::fprintf(stderr, "tkb-synth: %s\n", error.c_str());
    return kFailure;
  }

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
  tkbtool::SynthArguments arguments;
  std::string error;
  if (!tkbtool::ParseSynthArguments(argc, argv, &arguments, &error)) {
    return tkbtool::ReportUsageError(tkbtool::kTool, error);
  }
  if (arguments.action == tkbtool::SynthArguments::kHelp) {
    tkbtool::Usage(stdout);
    return 0;
  }
  if (arguments.action == tkbtool::SynthArguments::kVersion) {
    std::printf("%s\n", tkbtool::ToolVersion(tkbtool::kTool).c_str());
    return 0;
  }
  return tkbtool::Run(arguments);
}
