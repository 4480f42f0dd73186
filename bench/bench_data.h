// Where the benchmarks find the generated data set (a build setting: the build folder's
// bench-data/, which `make bench` fills with tkb-synth and tkb-pack) and how they read it.
// Every function stops the program with a message when the data is missing: a benchmark over
// no data would measure nothing.
#ifndef TKBGROUP_BENCH_BENCH_DATA_H_
#define TKBGROUP_BENCH_BENCH_DATA_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tkb {
namespace bench {

// The folder of the enciphered tables, ending with '/', as CS_Prepare takes it.
std::string PackedDataFolder();

// The generated requests of a mode ("APC"), one document each.
std::vector<std::string> ReadRequests(const std::string& group);

// The size of a file in bytes.
uint64_t FileSize(const std::string& path);

// Stops the program with `message` and how to generate the data set.
[[noreturn]] void DieWithoutData(const std::string& message);

}  // namespace bench
}  // namespace tkb

#endif  // TKBGROUP_BENCH_BENCH_DATA_H_
