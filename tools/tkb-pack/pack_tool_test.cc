// Runs the built tkb-pack binary on temporary folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "refdata/reference_data_store.h"
#include "testing/test_data_set.h"

namespace {

const char kKey[] = "tool-test-key";

struct Outcome {
  int status;
  std::string output;
};

// Runs tkb-pack with `args` (already quoted where needed); stderr joins stdout unless
// `stdoutOnly`.
Outcome RunPack(const std::string& args, bool stdoutOnly = false) {
  std::string command =
      std::string("'") + TKB_PACK_BINARY + "' " + args + (stdoutOnly ? " 2>/dev/null" : " 2>&1");
  Outcome outcome{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    outcome.output.append(buffer, got);
  }
  int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// A source folder of six plaintext tables, a README, and an output folder beside it.
class PackToolTest : public ::testing::Test {
 protected:
  PackToolTest() {
    setenv("TKB_DATA_KEY", kKey, 1);
    source_ = work_.folder() + "src/";
    out_ = work_.folder() + "out/";
    std::string mkdir = "mkdir -p " + Quoted(source_);
    EXPECT_EQ(std::system(mkdir.c_str()), 0);
    tables_ = {
        {"ValidationLists.csv", "ADMIMETH,11\nADMIMETH,12\n"},
        {"Lists.csv", "ProcHier,K401,5\nProcHier,\"a,b\",7\n"},
        {"RuleDefs.csv", "Default,True,,,,,\n"},
        {"TriggerAndRulesToTkb.csv",
         "Key,Item,Value,Rules,Result,Unused,Gate,Detail\n"
         "EM,AEPatGroup,01,Default,VB01Z,,Default,\n"},
        {"Combination.csv", "Code,Rules,Result\n"},
        {"Code.csv", "TKB6,x,UZ01Z,Ungroupable\r\n"},
    };
    for (const auto& table : tables_) WriteText(source_ + table.first, table.second);
    WriteText(source_ + "README.md", "not a table\n");
  }
  ~PackToolTest() override { unsetenv("TKB_DATA_KEY"); }

  tkb::TestDataSet work_;  // only for its temporary folder
  std::string source_, out_;
  std::vector<std::pair<std::string, std::string>> tables_;
};

TEST_F(PackToolTest, BuildThenDecryptGivesThePlaintextBack) {
  Outcome built = RunPack("build " + Quoted(source_) + " " + Quoted(out_));
  ASSERT_EQ(built.status, 0) << built.output;
  for (const auto& table : tables_) {
    SCOPED_TRACE(table.first);
    Outcome plain = RunPack("decrypt " + Quoted(out_ + table.first + ".enc"), true);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.output, table.second) << "the block fill is not part of the text";
  }
  EXPECT_NE(std::ifstream(out_ + "README.md.enc").good(), true);

  // The library reads what the tool wrote.
  tkb::ReferenceDataStore store;
  store.SetDataKey(kKey);
  ASSERT_TRUE(store.Load(out_).ok());
  EXPECT_EQ(*tkb::FindValue(store.FindList("ProcHier"), "a,b"), 7);
  EXPECT_NE(tkb::FindGroups(store.FindTriggerTable("EM", "AEPatGroup"), "01"), nullptr);
}

TEST_F(PackToolTest, KeyFileOverridesTheEnvironment) {
  const std::string keyFile = work_.folder() + "key.txt";
  WriteText(keyFile, "file-key\r\n");
  const std::string packed = work_.folder() + "lists.enc";
  ASSERT_EQ(RunPack("--key-file " + Quoted(keyFile) + " encrypt " + Quoted(source_ + "Lists.csv") +
                    " " + Quoted(packed))
                .status,
            0);
  Outcome withFile = RunPack("decrypt --key-file=" + Quoted(keyFile) + " " + Quoted(packed), true);
  EXPECT_EQ(withFile.output.substr(0, 16), "ProcHier,K401,5\n");
  // The key of the environment does not fit: the garbage is refused, not printed.
  Outcome withEnvironment = RunPack("decrypt " + Quoted(packed));
  EXPECT_EQ(withEnvironment.status, 1);
  EXPECT_NE(withEnvironment.output.find("does not decipher to text: the data key does not fit"),
            std::string::npos)
      << withEnvironment.output;
}

TEST_F(PackToolTest, ReportsErrorsWithAClearMessageAndExitStatus) {
  const std::string notAFolder = work_.folder() + "plain-file";
  WriteText(notAFolder, "x");
  const std::string oddSize = work_.folder() + "odd.enc";
  WriteText(oddSize, "123456789");
  const std::string strayTable = work_.folder() + "stray/";
  const std::string missingTable = work_.folder() + "missing/";
  ASSERT_EQ(std::system(("cp -r " + Quoted(source_) + " " + Quoted(strayTable) + " && cp -r " +
                         Quoted(source_) + " " + Quoted(missingTable))
                            .c_str()),
            0);
  WriteText(strayTable + "lists.csv", "L,A,1\n");
  std::remove((missingTable + "Code.csv").c_str());

  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "no command"},
      {"pack a b", 2, "unknown command pack"},
      {"encrypt onlyone", 2, "two operands"},
      {"--verbose decrypt x", 2, "unknown option --verbose"},
      {"--key=secret-on-the-line decrypt x", 2, "not taken from the command line"},
      {"--key-file", 2, "--key-file needs a value\nTry 'tkb-pack --help'."},
      {"--key-fil=x decrypt y", 2, "not taken from the command line"},
      {"--key-file " + Quoted(work_.folder() + "nokey") + " decrypt x", 1,
       "cannot read the key file"},
      {"decrypt " + Quoted(work_.folder() + "absent.enc"), 1,
       "cannot open " + work_.folder() + "absent.enc: No such file or directory"},
      {"decrypt " + Quoted(source_), 1, "is a folder"},
      {"decrypt " + Quoted(oddSize), 1, "not a whole number of 8-byte blocks"},
      {"encrypt " + Quoted(source_ + "Lists.csv") + " " + Quoted(work_.folder() + "no/such/dir/x"),
       1, "cannot write"},
      {"build " + Quoted(strayTable) + " " + Quoted(out_), 1,
       "lists.csv, which is not one of the six"},
      {"build " + Quoted(missingTable) + " " + Quoted(out_), 1, "lacks the table Code.csv"},
      {"build " + Quoted(work_.folder() + "absent/") + " " + Quoted(out_), 1,
       "cannot read the folder"},
      {"build " + Quoted(source_) + " " + Quoted(notAFolder + "/out"), 1,
       "cannot create the folder"},
      {"--help", 0, "usage: tkb-pack"},
      {"--version", 0, "tkb-pack (tkbgroup) 1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome outcome = RunPack(c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find(kKey), std::string::npos) << "the key was printed";
    EXPECT_EQ(outcome.output.find("secret-on-the-line"), std::string::npos);
  }
  EXPECT_FALSE(std::ifstream(out_ + "Lists.csv.enc").good()) << "a failed build wrote tables";
}

}  // namespace
