// tkb-pack: enciphers plaintext reference tables into the format the plug-in reads, and
// deciphers them back. See Usage() for the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "data_key_source.h"
#include "pack_commands.h"
#include "refdata/data_key.h"

namespace tkbtool {
namespace {

constexpr char kTool[] = "tkb-pack";
constexpr int kFailure = 1;

void Usage(std::FILE* out) {
  std::fputs(
      "usage: tkb-pack [--key-file FILE] encrypt IN OUT\n"
      "       tkb-pack [--key-file FILE] decrypt IN\n"
      "       tkb-pack [--key-file FILE] build SRC_DIR OUT_DIR\n"
      "       tkb-pack --help | --version\n"
      "\n"
      "  encrypt   enciphers the plaintext table IN into OUT (the last block filled with NUL)\n"
      "  decrypt   writes the plaintext of the enciphered table IN to standard output, without\n"
      "            the NUL fill of its last block; a file that does not decipher to text (a\n"
      "            wrong key, or not a table) is refused\n"
      "  build     enciphers the six tables ValidationLists.csv, Lists.csv, RuleDefs.csv,\n"
      "            TriggerAndRulesToTkb.csv, Combination.csv and Code.csv of SRC_DIR into\n"
      "            <Table>.csv.enc of OUT_DIR (created when missing); any other .csv file in\n"
      "            SRC_DIR is an error\n"
      "\n"
      "The data key is read from the first line of --key-file FILE, else from the environment\n"
      "variable TKB_DATA_KEY, else the build's default key is used. It is never taken from the\n"
      "command line and never printed.\n"
      "\n"
      "Options are written --name VALUE or --name=VALUE.\n"
      "\n"
      "exit status: 0 done, 1 a file could not be read or written (or did not decipher), 2 usage\n"
      "error.\n",
      out);
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "tkb-pack: %s\n", message.c_str());
  return kFailure;
}

// True for an option that looks like an attempt to give the key itself ("--key", "--key=...").
bool NamesTheKey(const std::string& arg) {
  std::string name = arg.substr(0, arg.find('='));
  return name.compare(0, 5, "--key") == 0 && name != "--key-file";
}

int Run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (NamesTheKey(argv[i])) {
      return ReportUsageError(kTool,
                              "the key is not taken from the command line; use --key-file or "
                              "TKB_DATA_KEY");
    }
  }
  CommandLine line;
  std::string error;
  if (!line.Parse(argc, argv, {{"--key-file", true}, {"--help", false}, {"--version", false}},
                  &error)) {
    return ReportUsageError(kTool, error);
  }
  std::string keyFile;
  for (const auto& option : line.options()) {
    if (option.first == "--help") {
      Usage(stdout);
      return 0;
    } else if (option.first == "--version") {
      std::printf("%s\n", ToolVersion(kTool).c_str());
      return 0;
    }
    keyFile = option.second;
  }
  const std::vector<std::string>& words = line.operands();
  if (words.empty()) return ReportUsageError(kTool, "no command given");
  const std::string& command = words[0];
  const size_t operands = command == "decrypt" ? 1 : 2;
  if (command != "encrypt" && command != "decrypt" && command != "build") {
    return ReportUsageError(kTool, "unknown command " + command);
  }
  if (words.size() != operands + 1) {
    return ReportUsageError(kTool,
                            command + " takes " + (operands == 1 ? "one operand" : "two operands"));
  }

  std::string key;
  if (!ReadDataKey(keyFile, &key, &error)) return Failure(error);
  if (key.empty()) key = tkb::DefaultDataKey();
  bool done = false;
  if (command == "encrypt") {
    done = EncryptFile(words[1], words[2], key, &error);
  } else if (command == "decrypt") {
    done = DecryptFile(words[1], stdout, key, &error);
  } else {
    done = BuildDataSet(words[1], words[2], key, &error);
  }
  return done ? 0 : Failure(error);
}

}  // namespace
}  // namespace tkbtool

int main(int argc, char** argv) { return tkbtool::Run(argc, argv); }
