// tkb-pack: enciphers plaintext reference tables into the format the plug-in reads, and
// deciphers them back. See Usage() for the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "data_key_source.h"
#include "pack_commands.h"
#include "refdata/data_key.h"

namespace tkbtool {
namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

void Usage(std::FILE* out) {
  std::fputs(
      "usage: tkb-pack [--key-file FILE] encrypt IN OUT\n"
      "       tkb-pack [--key-file FILE] decrypt IN\n"
      "       tkb-pack [--key-file FILE] build SRC_DIR OUT_DIR\n"
      "       tkb-pack --help\n"
      "\n"
      "  encrypt   enciphers the plaintext table IN into OUT (the last block filled with NUL)\n"
      "  decrypt   writes the plaintext of the enciphered table IN to standard output, with\n"
      "            the NUL fill of its last block\n"
      "  build     enciphers the six tables ValidationLists.csv, Lists.csv, RuleDefs.csv,\n"
      "            TriggerAndRulesToTkb.csv, Combination.csv and Code.csv of SRC_DIR into\n"
      "            <Table>.csv.enc of OUT_DIR (created when missing); any other .csv file in\n"
      "            SRC_DIR is an error\n"
      "\n"
      "The data key is read from the first line of --key-file FILE, else from the environment\n"
      "variable TKB_DATA_KEY, else the build's default key is used. It is never taken from the\n"
      "command line and never printed.\n"
      "\n"
      "exit status: 0 done, 1 a file could not be read or written, 2 usage error.\n",
      out);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tkb-pack: %s\n", message.c_str());
  std::fputs("Try 'tkb-pack --help'.\n", stderr);
  return kUsageError;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "tkb-pack: %s\n", message.c_str());
  return kFailure;
}

int Run(int argc, char** argv) {
  std::string keyFile;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--key-file") {
      if (i + 1 == argc) return UsageError("--key-file needs a file name");
      keyFile = argv[++i];
    } else if (arg.compare(0, 11, "--key-file=") == 0) {
      keyFile = arg.substr(11);
    } else if (arg.compare(0, 5, "--key") == 0) {
      return UsageError(
          "the key is not taken from the command line; use --key-file or "
          "TKB_DATA_KEY");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return UsageError("no command given");
  const std::string& command = words[0];
  const size_t operands = command == "decrypt" ? 1 : 2;
  if (command != "encrypt" && command != "decrypt" && command != "build") {
    return UsageError("unknown command " + command);
  }
  if (words.size() != operands + 1) {
    return UsageError(command + " takes " + (operands == 1 ? "one operand" : "two operands"));
  }

  std::string key, error;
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
