// Every response byte the library gives, pinned: the requests tkb-synth generates for every mode
// (seeds 1 and 2, over the tables it generates with them), the sample requests, the fuzz
// regression inputs and a file of odd request shapes (testdata/odd_requests.jsonl) are grouped,
// and their responses and the schema document are compared with the checksums recorded in
// testdata/response_checksums.txt. A change inside the library that changes no behaviour must
// leave them all equal; on a difference the test names the first request whose response differs.
//
// The checksum file holds, per request set, the hash of its request lines (so that a change of
// the generator is told apart from a change of the library) and, per block of kBlockSize
// requests, the hash of their responses and four bits of each response's hash. To record the
// checksums of the current code: TKB_WRITE_CHECKSUMS=FILE build/tkb_regression_test.
//
// The explaining entry must answer every request with the same bytes: the checksums are taken a
// second time through it and compared with the same file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/processor.h"
#include "refdata/data_key.h"
#include "refdata/table_packer.h"
#include "testing/scratch_folder.h"

namespace tkb {
namespace {

const char kChecksumFile[] = TKB_SOURCE_DIR "src/regression/testdata/response_checksums.txt";
const char kOddRequests[] = TKB_SOURCE_DIR "src/regression/testdata/odd_requests.jsonl";
const char kSynth[] = TKB_BINARY_DIR "tools/tkb-synth/tkb-synth";
const char* const kModeFiles[] = {"apc.jsonl", "acc.jsonl", "pcc.jsonl", "ncc.jsonl",
                                  "nac.jsonl", "em.jsonl",  "nrd.jsonl"};
const char* const kTables[] = {"ValidationLists",      "Lists",       "RuleDefs",
                               "TriggerAndRulesToTkb", "Combination", "Code"};
constexpr size_t kBlockSize = 256;

uint64_t Hash(const std::string& bytes, uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string Hex(uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*" PRIx64, digits, value);
  return text;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One request set: its name in the checksum file and its requests, each named for messages.
struct RequestSet {
  std::string name;
  std::vector<std::string> requests;
  std::vector<std::string> labels;
};

RequestSet LineSet(const std::string& name, const std::string& path) {
  RequestSet set{name, Lines(path), {}};
  for (size_t i = 0; i < set.requests.size(); ++i) {
    set.labels.push_back(name + " line " + std::to_string(i + 1));
  }
  return set;
}

// Each file of the folder one request, in name order.
RequestSet FileSet(const std::string& name, const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  RequestSet set{name, {}, {}};
  for (const auto& file : files) {
    set.requests.push_back(Contents(file.string()));
    set.labels.push_back(name + " file " + file.filename().string());
  }
  return set;
}

// Whether the responses are taken through the explaining entry.
bool explaining = false;

uint32_t Group(Processor* processor, const std::string& request, std::vector<char>* buffer) {
  const uint32_t size = static_cast<uint32_t>(buffer->size());
  if (!explaining) return processor->Process(nullptr, request.c_str(), buffer->data(), size);
  // The explanation is not looked at here; a small buffer keeps the run short.
  static char explanation[4096];
  uint32_t explanationCount = 0;
  return processor->ProcessExplained(nullptr, request.c_str(), buffer->data(), size, explanation,
                                     sizeof explanation, &explanationCount);
}

// The response text of one request, through a buffer grown until the response is whole.
std::string Respond(Processor* processor, const std::string& request) {
  static std::vector<char> buffer(1 << 20);
  uint32_t count = Group(processor, request, &buffer);
  if (count >= buffer.size()) {
    buffer.resize(count + 1);
    count = Group(processor, request, &buffer);
  }
  // The count takes in the closing NUL.
  return std::string(buffer.data(), count == 0 ? 0 : count - 1);
}

// The lines of the checksum file for one set.
std::vector<std::string> Checksums(Processor* processor, const RequestSet& set) {
  uint64_t inputHash = Hash("");
  for (const std::string& request : set.requests) inputHash = Hash(request + '\n', inputHash);
  std::vector<std::string> lines = {"input " + set.name + " " +
                                    std::to_string(set.requests.size()) + " " + Hex(inputHash, 16)};
  for (size_t first = 0; first < set.requests.size(); first += kBlockSize) {
    const size_t end = std::min(first + kBlockSize, set.requests.size());
    uint64_t blockHash = Hash("");
    std::string tags;
    for (size_t i = first; i < end; ++i) {
      const std::string response = Respond(processor, set.requests[i]);
      blockHash = Hash(response + '\n', blockHash);
      tags += Hex(Hash(response) & 0xf, 1);
    }
    lines.push_back("block " + set.name + " " + std::to_string(first) + " " + Hex(blockHash, 16) +
                    " " + tags);
  }
  return lines;
}

// The first request of `set` whose response no longer matches, told from the two block lines.
std::string FirstDifference(Processor* processor, const RequestSet& set, const std::string& was,
                            const std::string& now) {
  std::istringstream wasFields(was), nowFields(now);
  std::string kind, name, firstText, wasHash, nowHash, wasTags, nowTags;
  wasFields >> kind >> name >> firstText >> wasHash >> wasTags;
  nowFields >> kind >> name >> firstText >> nowHash >> nowTags;
  const size_t first = std::stoul(firstText);
  size_t index = first;
  for (size_t i = 0; i < nowTags.size() && i < wasTags.size(); ++i) {
    if (wasTags[i] != nowTags[i]) {
      index = first + i;
      break;
    }
  }
  return set.labels[index] + " (or, if its tag happens to match, a later one of its block " +
         firstText +
         "); its response now: " + Respond(processor, set.requests[index]).substr(0, 600);
}

// Runs tkb-synth with `seed` and enciphers its tables into data/; returns the folder of the
// generated requests, or "" with a failure recorded.
std::string Synthesize(const ScratchFolder& scratch, int seed, std::string* dataFolder) {
  const std::string base = scratch.path() + "seed" + std::to_string(seed) + "/";
  const std::string command = std::string(kSynth) + " --seed " + std::to_string(seed) + " '" +
                              base + "tables' '" + base + "requests' 2>/dev/null";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "tkb-synth failed: " << command;
    return "";
  }
  *dataFolder = base + "data/";
  std::filesystem::create_directories(*dataFolder);
  for (const char* table : kTables) {
    std::string enciphered;
    const std::string plain = Contents(base + "tables/" + table + ".csv");
    if (plain.empty() || !EncipherTable(plain, DefaultDataKey(), &enciphered)) {
      ADD_FAILURE() << "cannot encipher the generated " << table;
      return "";
    }
    std::ofstream out(*dataFolder + table + ".csv.enc", std::ios::binary | std::ios::trunc);
    out.write(enciphered.data(), static_cast<std::streamsize>(enciphered.size()));
    if (!out.flush()) {
      ADD_FAILURE() << "cannot write " << *dataFolder << table;
      return "";
    }
  }
  return base + "requests/";
}

// A checksum line's key: its kind and set, and for a block its first request.
std::string KeyOf(const std::string& line) {
  std::istringstream fields(line);
  std::string kind, name, first;
  fields >> kind >> name >> first;
  return kind + " " + name + (kind == "block" ? " " + first : "");
}

std::map<std::string, std::string> Recorded(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> recorded;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] != '#') recorded[KeyOf(line)] = line;
  }
  return recorded;
}

TEST(ResponseChecksumsTest, EveryResponseAndTheSchemaAreAsRecorded) {
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  struct DataSet {
    std::string folder;
    std::vector<RequestSet> sets;
  };
  std::vector<DataSet> dataSets;
  DataSet sample{TKB_SAMPLE_DATA_DIR, {}};
  for (const char* file : kModeFiles) {
    sample.sets.push_back(LineSet(std::string("sample/") + file,
                                  std::string(TKB_SOURCE_DIR "data/sample/requests/") + file));
  }
  sample.sets.push_back(LineSet("sample/odd_requests.jsonl", kOddRequests));
  sample.sets.push_back(
      FileSet("sample/fuzz-regressions", TKB_SOURCE_DIR "fuzz/regressions/requests"));
  dataSets.push_back(sample);
  for (int seed : {1, 2}) {
    DataSet synthetic;
    const std::string requests = Synthesize(scratch, seed, &synthetic.folder);
    ASSERT_FALSE(requests.empty());
    const std::string prefix = "seed" + std::to_string(seed) + "/";
    for (const char* file : kModeFiles) {
      synthetic.sets.push_back(LineSet(prefix + file, requests + file));
    }
    if (seed == 1) synthetic.sets.push_back(LineSet(prefix + "odd_requests.jsonl", kOddRequests));
    dataSets.push_back(synthetic);
  }

  for (bool explained : {false, true}) {
    explaining = explained;
    SCOPED_TRACE(explained ? "through CS_ProcessExplained" : "through CS_Process");
    Processor processor;
    std::vector<std::string> lines = {
        "# Response checksums; see src/regression/response_checksums_test.cc."};
    std::map<std::string, const RequestSet*> setOf;
    for (const DataSet& data : dataSets) {
      ASSERT_TRUE(processor.Prepare(data.folder.c_str())) << data.folder;
      if (&data == &dataSets.front()) {
        std::vector<char> schema(1 << 20);
        const uint32_t count = processor.GetSchema(schema.data(), schema.size());
        ASSERT_LT(count, schema.size());
        lines.push_back("schema document 0 " + Hex(Hash(std::string(schema.data(), count)), 16));
      }
      for (const RequestSet& set : data.sets) {
        ASSERT_FALSE(set.requests.empty()) << set.name;
        for (std::string& line : Checksums(&processor, set)) lines.push_back(std::move(line));
        setOf[set.name] = &set;
      }
    }

    if (const char* out = std::getenv("TKB_WRITE_CHECKSUMS")) {
      std::ofstream file(out, std::ios::binary | std::ios::trunc);
      for (const std::string& line : lines) file << line << '\n';
      ASSERT_TRUE(file.flush()) << out;
      return;
    }

    // The first difference is the one reported: later ones often follow from it.
    const std::map<std::string, std::string> recorded = Recorded(Lines(kChecksumFile));
    ASSERT_FALSE(recorded.empty()) << "no checksums in " << kChecksumFile;
    size_t compared = 0;
    for (const std::string& line : lines) {
      if (line[0] == '#') continue;
      ++compared;
      auto it = recorded.find(KeyOf(line));
      ASSERT_NE(it, recorded.end()) << "not recorded: " << line;
      if (it->second == line) continue;
      if (line.rfind("input ", 0) == 0) {
        FAIL() << "the requests themselves changed (tkb-synth or a request file), not the "
                  "responses: "
               << line << " was " << it->second;
      }
      if (line.rfind("schema ", 0) == 0) FAIL() << "the schema document differs";
      std::istringstream fields(line);
      std::string kind, name;
      fields >> kind >> name;
      const DataSet* data = nullptr;
      for (const DataSet& candidate : dataSets) {
        for (const RequestSet& set : candidate.sets) {
          if (set.name == name) data = &candidate;
        }
      }
      ASSERT_TRUE(processor.Prepare(data->folder.c_str()));
      FAIL() << "the first response that differs: "
             << FirstDifference(&processor, *setOf[name], it->second, line);
    }
    EXPECT_EQ(compared, recorded.size()) << "recorded checksums that no request set gave";
  }
}

}  // namespace
}  // namespace tkb
