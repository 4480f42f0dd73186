#include "bench_data.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tkb {
namespace bench {

void DieWithoutData(const std::string& message) {
  std::fprintf(stderr, "%s (run `make bench` to generate the data set)\n", message.c_str());
  std::exit(2);
}

std::string PackedDataFolder() { return TKB_BENCH_DATA_DIR "packed/"; }

std::vector<std::string> ReadRequests(const std::string& group) {
  std::string name = group;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string path = TKB_BENCH_DATA_DIR "requests/" + name + ".jsonl";
  std::ifstream in(path, std::ios::binary);
  if (!in) DieWithoutData("cannot read " + path);
  std::vector<std::string> requests;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) requests.push_back(std::move(line));
  }
  if (requests.empty()) DieWithoutData("no requests in " + path);
  return requests;
}

uint64_t FileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) DieWithoutData("cannot read " + path);
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace bench
}  // namespace tkb
