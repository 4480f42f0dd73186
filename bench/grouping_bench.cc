// Grouping throughput: for every mode, the spells grouped per second through CS_Process on one
// core over the generated requests, and beside it a floor measured in the same run: parsing the
// same requests with RapidJSON and writing responses of the same size with its writer. The
// closing table gives each mode's time per spell as a multiple of its floor.
//
// The floor uses RapidJSON as a host that cares for speed would: the request parsed into a
// document over a reused memory pool, the response (the library's own, parsed once beforehand)
// written with a reused writer into a reused buffer.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "tkbgroup/plugin.h"

namespace tkb {
namespace bench {
namespace {

const char* const kModes[] = {"APC", "NAC", "EM", "ACC", "NCC", "PCC", "NRD"};
constexpr double kFloorRatioTarget = 3.0;
constexpr double kAdmittedCareTarget = 200000;  // spells per second

constexpr size_t kResponseCapacity = 4 << 20;
constexpr size_t kParseScratchSize = 1 << 20;

struct ModeWork {
  std::string group;
  std::vector<std::string> requests;
  // One pool holds every response document, packed together: a pool of its own per document
  // would spread them over a page each, and the floor would measure page walks.
  std::unique_ptr<rapidjson::MemoryPoolAllocator<>> responseMemory;
  std::vector<std::unique_ptr<rapidjson::Document>> responses;
  size_t episodes = 0;
};

char* ResponseBuffer() {
  static std::vector<char> buffer(kResponseCapacity);
  return buffer.data();
}

ModeWork LoadMode(const std::string& group) {
  ModeWork work;
  work.group = group;
  work.requests = ReadRequests(group);
  work.responseMemory = std::make_unique<rapidjson::MemoryPoolAllocator<>>();
  for (const std::string& request : work.requests) {
    const uint32_t count =
        CS_Process(nullptr, request.c_str(), ResponseBuffer(), kResponseCapacity);
    if (count == 0 || count > kResponseCapacity) {
      std::fprintf(stderr, "a %s response does not fit the benchmark's buffer\n", group.c_str());
      std::exit(2);
    }
    auto response = std::make_unique<rapidjson::Document>(work.responseMemory.get());
    response->Parse(ResponseBuffer());
    work.episodes += (*response)["Episodes"].Size();
    work.responses.push_back(std::move(response));
  }
  return work;
}

// Both benchmarks of a mode report the same counters, so that the console shows one table.
void CountSpells(benchmark::State& state, const ModeWork& work) {
  state.SetItemsProcessed(state.iterations());
  state.counters["episodes/spell"] =
      static_cast<double>(work.episodes) / static_cast<double>(work.requests.size());
}

void GroupSpells(benchmark::State& state, const ModeWork* work) {
  char* response = ResponseBuffer();
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        CS_Process(nullptr, work->requests[next].c_str(), response, kResponseCapacity));
    if (++next == work->requests.size()) next = 0;
  }
  CountSpells(state, *work);
}

void ParseAndWriteFloor(benchmark::State& state, const ModeWork* work) {
  std::unique_ptr<char[]> scratch(new char[kParseScratchSize]);
  rapidjson::StringBuffer output;
  rapidjson::Writer<rapidjson::StringBuffer> writer(output);
  size_t next = 0;
  for (auto _ : state) {
    rapidjson::MemoryPoolAllocator<> pool(scratch.get(), kParseScratchSize);
    rapidjson::Document request(&pool);
    request.Parse(work->requests[next].c_str());
    benchmark::DoNotOptimize(request.HasParseError());
    output.Clear();
    writer.Reset(output);
    work->responses[next]->Accept(writer);
    benchmark::DoNotOptimize(output.GetString());
    if (++next == work->requests.size()) next = 0;
  }
  CountSpells(state, *work);
}

// The console report, followed by a table of every mode against its floor.
class FloorTableReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved report reads plainly.
  FloorTableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // With repetitions the median stands for the run; without, the single run does.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate || seconds_.count(name) == 0) seconds_[name] = seconds;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-5s %14s %12s %14s %10s  %s\n", "Mode", "spells/s", "us/spell",
                "floor us/spell", "x floor", "targets");
    for (const char* mode : kModes) {
      auto process = seconds_.find(std::string("Group/") + mode);
      auto floor = seconds_.find(std::string("Floor/") + mode);
      if (process == seconds_.end() || floor == seconds_.end()) continue;
      const double ratio = process->second / floor->second;
      const double rate = 1.0 / process->second;
      std::string verdict = ratio <= kFloorRatioTarget ? "within 3x" : "above 3x";
      if (std::string(mode) == "APC") {
        verdict += rate >= kAdmittedCareTarget ? ", >= 200000/s" : ", below 200000/s";
      }
      std::printf("%-5s %14.0f %12.2f %14.2f %10.2f  %s\n", mode, rate, process->second * 1e6,
                  floor->second * 1e6, ratio, verdict.c_str());
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace bench
}  // namespace tkb

int main(int argc, char** argv) {
  // The machine may be shared: unless told otherwise, each benchmark runs five times, the
  // repetitions of all benchmarks interleaved in random order (so that a busy spell of the
  // machine slows a mode and its floor alike), and the median stands for it.
  std::vector<char*> arguments(argv, argv + argc);
  bool repetitionsGiven = false;
  bool interleavingGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--benchmark_repetitions", 0) == 0) repetitionsGiven = true;
    if (argument.rfind("--benchmark_enable_random_interleaving", 0) == 0) interleavingGiven = true;
  }
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  if (!repetitionsGiven) {
    arguments.push_back(repetitions);
    arguments.push_back(aggregatesOnly);
  }
  if (!interleavingGiven) arguments.push_back(interleaving);
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string folder = tkb::bench::PackedDataFolder();
  if (!CS_Prepare(folder.c_str())) tkb::bench::DieWithoutData("CS_Prepare failed over " + folder);
  // The work lives until the benchmarks have run.
  static std::vector<tkb::bench::ModeWork> work;
  for (const char* mode : tkb::bench::kModes) work.push_back(tkb::bench::LoadMode(mode));
  for (const tkb::bench::ModeWork& mode : work) {
    benchmark::RegisterBenchmark(("Group/" + mode.group).c_str(), tkb::bench::GroupSpells, &mode)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Floor/" + mode.group).c_str(), tkb::bench::ParseAndWriteFloor,
                                 &mode)
        ->Unit(benchmark::kMicrosecond);
  }
  tkb::bench::FloorTableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
