// tkb_library_ab: compares builds of the library in one process. Separate runs of one benchmark
// on this kind of machine drift by up to two times over minutes, so a change of a few percent
// cannot be seen by running the old and the new build one after the other. This loads each build
// given (a copy of its libtkbgroup.so, so that two builds of the same file name can be loaded side
// by side), prepares each over the generated data set, and groups the requests of one mode
// through each in turn, a few hundred at a time, round after round: a slow moment of the machine
// falls on every build alike. It also checks that every build answers every request with the same
// bytes as the first.
//
//   tkb_library_ab [--mode APC] [--rounds N] BUILD_DIR...
//
// Each BUILD_DIR holds a libtkbgroup.so (a build folder of this project). Prints, per build, the
// microseconds per spell and the ratio to the first build (below 1: faster). Exit status 1 when
// the answers differ or a build cannot be loaded or prepared, 2 for a usage error.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"

namespace tkb {
namespace bench {
namespace {

using PrepareFunction = bool (*)(const char*);
using ProcessFunction = uint32_t (*)(void*, const char*, char*, uint32_t);

constexpr size_t kChunk = 500;
constexpr uint32_t kResponseSize = 1 << 20;

struct Build {
  std::string folder;
  ProcessFunction process = nullptr;
  double seconds = 0;
};

// Loads a private copy of the build's library (removed again once loaded) and prepares it.
bool Load(Build* build) {
  const std::string source = build->folder + "/libtkbgroup.so";
  const std::string copy = "/tmp/tkb_library_ab." + std::to_string(getpid()) + "." +
                           std::to_string(reinterpret_cast<uintptr_t>(build)) + ".so";
  std::ifstream in(source, std::ios::binary);
  std::ofstream out(copy, std::ios::binary);
  const bool copied = in && (out << in.rdbuf()) && !in.bad();
  out.close();
  if (!copied || !out) {
    std::fprintf(stderr, "tkb_library_ab: cannot copy %s to %s: %s\n", source.c_str(), copy.c_str(),
                 std::strerror(errno));
    unlink(copy.c_str());
    return false;
  }
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  unlink(copy.c_str());
  if (library == nullptr) {
    std::fprintf(stderr, "tkb_library_ab: %s\n", dlerror());
    return false;
  }
  auto prepare = reinterpret_cast<PrepareFunction>(dlsym(library, "CS_Prepare"));
  build->process = reinterpret_cast<ProcessFunction>(dlsym(library, "CS_Process"));
  const std::string data = PackedDataFolder();
  if (prepare == nullptr || build->process == nullptr || !prepare(data.c_str())) {
    std::fprintf(stderr, "tkb_library_ab: %s does not prepare over %s\n", source.c_str(),
                 data.c_str());
    return false;
  }
  return true;
}

// Groups requests [begin, end) through `build`, timed; false when an answer differs from the
// one in `expected` (empty: none recorded yet, recorded now).
bool GroupChunk(Build* build, const std::vector<std::string>& requests, size_t begin, size_t end,
                std::vector<std::string>* expected, char* response) {
  bool same = true;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = begin; i < end; ++i) {
    const uint32_t size = build->process(nullptr, requests[i].c_str(), response, kResponseSize);
    std::string& answer = (*expected)[i];
    if (answer.empty()) {
      answer.assign(response, size);
    } else if (answer.compare(0, std::string::npos, response, size) != 0) {
      same = false;
    }
  }
  build->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return same;
}

int Usage() {
  std::fprintf(stderr, "usage: tkb_library_ab [--mode APC] [--rounds N] BUILD_DIR...\n");
  return 2;
}

int Run(int argc, char** argv) {
  std::string mode = "APC";
  int rounds = 6;
  std::vector<Build> builds;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--mode" && i + 1 < argc) {
      mode = argv[++i];
    } else if (argument == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1) return Usage();
    } else if (!argument.empty() && argument[0] != '-') {
      builds.push_back(Build{argument});
    } else {
      return Usage();
    }
  }
  if (builds.empty()) return Usage();
  for (Build& build : builds) {
    if (!Load(&build)) return 1;
  }
  const std::vector<std::string> requests = ReadRequests(mode);
  std::vector<std::string> expected(requests.size());
  std::unique_ptr<char[]> response(new char[kResponseSize]);
  bool same = true;
  // The order of the builds rotates with every chunk, so that no build always follows the same
  // one. The first build to group a request records its answer; every other must match it.
  for (int round = 0; round < rounds; ++round) {
    for (size_t begin = 0, chunk = 0; begin < requests.size(); begin += kChunk, ++chunk) {
      const size_t end = std::min(begin + kChunk, requests.size());
      for (size_t k = 0; k < builds.size(); ++k) {
        Build& build = builds[(k + chunk + static_cast<size_t>(round)) % builds.size()];
        if (!GroupChunk(&build, requests, begin, end, &expected, response.get())) same = false;
      }
    }
  }
  const double spells = static_cast<double>(requests.size()) * rounds;
  for (const Build& build : builds) {
    std::printf("%-40s %8.3f us/spell  x %.3f\n", build.folder.c_str(),
                build.seconds * 1e6 / spells, build.seconds / builds.front().seconds);
  }
  if (!same) std::fprintf(stderr, "tkb_library_ab: the builds answer some requests differently\n");
  return same ? 0 : 1;
}

}  // namespace
}  // namespace bench
}  // namespace tkb

int main(int argc, char** argv) { return tkb::bench::Run(argc, argv); }
