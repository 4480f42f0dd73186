// Reference data at the size of a release: CS_Prepare over the generated data set (the six
// tables loaded and indexed, then every mode initialised), the store's load alone, and the
// deciphering rate of the enciphered table reader, end to end (rows of fields) and for the
// cipher alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.h"
#include "refdata/blowfish_cipher.h"
#include "refdata/data_key.h"
#include "refdata/encrypted_csv_reader.h"
#include "refdata/reference_data_store.h"
#include "refdata/reference_tables.h"
#include "tkbgroup/plugin.h"

namespace tkb {
namespace bench {
namespace {

void Prepare(benchmark::State& state) {
  const std::string folder = PackedDataFolder();
  for (auto _ : state) {
    if (!CS_Prepare(folder.c_str())) state.SkipWithError("CS_Prepare failed");
  }
}

void LoadStore(benchmark::State& state) {
  const std::string folder = PackedDataFolder();
  ReferenceDataStore store;
  for (auto _ : state) {
    if (!store.Load(folder).ok()) state.SkipWithError("the store did not load");
  }
}

// Every row of every table, as the loaders read them.
void ReadTables(benchmark::State& state) {
  const std::string folder = PackedDataFolder();
  uint64_t bytes = 0;
  for (size_t table = 0; table < kReferenceTableCount; ++table) {
    bytes += FileSize(folder + TableFileName(table));
  }
  const std::string key = DefaultDataKey();
  for (auto _ : state) {
    size_t fields = 0;
    for (size_t table = 0; table < kReferenceTableCount; ++table) {
      EncryptedCsvReader reader;
      CsvReadOptions options;
      options.skipFirstLine = TableHasHeaderLine(table);
      if (!reader.Open(folder + TableFileName(table), key, options)) {
        state.SkipWithError("cannot open");
      }
      for (int count; (count = reader.NextRow()) > 0;) fields += static_cast<size_t>(count);
    }
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void DecipherChunks(benchmark::State& state) {
  const std::string key = DefaultDataKey();
  BlowfishCipher cipher;
  cipher.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  std::vector<uint8_t> chunk(EncryptedCsvReader::kChunkSize, 0x5A);
  for (auto _ : state) {
    cipher.DecryptBuffer(chunk.data(), chunk.data(), chunk.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}

BENCHMARK(Prepare)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(LoadStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(ReadTables)->Unit(benchmark::kMillisecond);
BENCHMARK(DecipherChunks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
}  // namespace tkb

BENCHMARK_MAIN();
