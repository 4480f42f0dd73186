#include "work.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wire.h"

namespace tkbtool {
namespace {

void PutCounts(const std::map<std::string, uint64_t>& counts, std::string* out) {
  PutU64(counts.size(), out);
  for (const auto& [key, count] : counts) {
    PutText(key, out);
    PutU64(count, out);
  }
}

bool GetCounts(WireReader* reader, std::map<std::string, uint64_t>* counts) {
  uint64_t size;
  if (!reader->U64(&size)) return false;
  for (uint64_t i = 0; i < size; ++i) {
    std::string key;
    uint64_t count;
    if (!reader->Text(&key) || !reader->U64(&count)) return false;
    // Written in key order, so each goes at the end.
    counts->emplace_hint(counts->end(), std::move(key), count);
  }
  return true;
}

void PutErrorCounts(const ErrorCounts& errors, std::string* out) {
  PutU64(errors.size(), out);
  for (const auto& [key, count] : errors) {
    PutText(key.first, out);
    PutText(key.second, out);
    PutU64(count, out);
  }
}

bool GetErrorCounts(WireReader* reader, ErrorCounts* errors) {
  uint64_t size;
  if (!reader->U64(&size)) return false;
  for (uint64_t i = 0; i < size; ++i) {
    std::pair<std::string, std::string> key;
    uint64_t count;
    if (!reader->Text(&key.first) || !reader->Text(&key.second) || !reader->U64(&count)) {
      return false;
    }
    errors->emplace_hint(errors->end(), std::move(key), count);
  }
  return true;
}

bool GetRows(WireReader* reader, std::vector<std::vector<std::string>>* rows) {
  uint64_t count;
  if (!reader->U64(&count)) return false;
  rows->clear();
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t cells;
    if (!reader->U64(&cells)) return false;
    std::vector<std::string>& row = rows->emplace_back();
    for (uint64_t j = 0; j < cells; ++j) {
      if (!reader->Text(&row.emplace_back())) return false;
    }
  }
  return true;
}

void PutBuckets(const std::map<std::string, PriceBucket>& buckets, std::string* out) {
  PutU64(buckets.size(), out);
  for (const auto& [key, bucket] : buckets) {
    PutText(key, out);
    PutU64(bucket.units, out);
    PutU64(static_cast<uint64_t>(bucket.value), out);
  }
}

bool GetBuckets(WireReader* reader, std::map<std::string, PriceBucket>* buckets) {
  uint64_t size;
  if (!reader->U64(&size)) return false;
  for (uint64_t i = 0; i < size; ++i) {
    std::string key;
    uint64_t units, value;
    if (!reader->Text(&key) || !reader->U64(&units) || !reader->U64(&value)) return false;
    buckets->emplace_hint(buckets->end(), std::move(key),
                          PriceBucket{units, static_cast<Money>(value)});
  }
  return true;
}

void PutPrices(const PriceTotals& prices, std::string* out) {
  PutBuckets(prices.byMode, out);
  PutBuckets(prices.byRoute, out);
  PutBuckets(prices.byChapter, out);
  PutCounts(prices.unpricedByReason, out);
  PutCounts(prices.unbundledUnpricedByReason, out);
}

bool GetPrices(WireReader* reader, PriceTotals* prices) {
  return GetBuckets(reader, &prices->byMode) && GetBuckets(reader, &prices->byRoute) &&
         GetBuckets(reader, &prices->byChapter) && GetCounts(reader, &prices->unpricedByReason) &&
         GetCounts(reader, &prices->unbundledUnpricedByReason);
}

void PutSummary(const Summary& summary, std::string* out) {
  for (int outcome = 0; outcome < kOutcomeCount; ++outcome) {
    PutU64(summary.spellsBy[outcome], out);
    PutU64(summary.episodesBy[outcome], out);
  }
  PutCounts(summary.spellTkbs, out);
  PutCounts(summary.episodeTkbs, out);
  PutErrorCounts(summary.errors, out);
  PutPrices(summary.prices, out);
}

bool GetSummary(WireReader* reader, Summary* summary) {
  for (int outcome = 0; outcome < kOutcomeCount; ++outcome) {
    if (!reader->U64(&summary->spellsBy[outcome]) || !reader->U64(&summary->episodesBy[outcome])) {
      return false;
    }
  }
  return GetCounts(reader, &summary->spellTkbs) && GetCounts(reader, &summary->episodeTkbs) &&
         GetErrorCounts(reader, &summary->errors) && GetPrices(reader, &summary->prices);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t got = read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

void EncodeBatch(const WorkBatch& batch, std::string* wire) {
  wire->clear();
  PutText(batch.inputName, wire);
  PutU64(batch.units.size(), wire);
  for (const WorkUnit& unit : batch.units) {
    PutU64(unit.kind, wire);
    PutU64(unit.line, wire);
    PutText(unit.spellId, wire);
    PutText(unit.text, wire);
    PutU64(unit.kept.size(), wire);
    for (const std::vector<std::string>& row : unit.kept) {
      PutU64(row.size(), wire);
      for (const std::string& cell : row) PutText(cell, wire);
    }
  }
}

bool DecodeBatch(const std::string& wire, WorkBatch* batch) {
  WireReader reader(wire);
  uint64_t count;
  if (!reader.Text(&batch->inputName) || !reader.U64(&count)) return false;
  batch->units.clear();
  for (uint64_t i = 0; i < count; ++i) {
    WorkUnit unit;
    uint64_t kind;
    if (!reader.U64(&kind) || !reader.U64(&unit.line) || !reader.Text(&unit.spellId) ||
        !reader.Text(&unit.text) || !GetRows(&reader, &unit.kept)) {
      return false;
    }
    unit.kind = kind == WorkUnit::kRejected ? WorkUnit::kRejected : WorkUnit::kRequest;
    batch->units.push_back(std::move(unit));
  }
  return reader.AtEnd();
}

void EncodeResult(const BatchResult& result, std::string* wire) {
  wire->clear();
  for (const std::string& output : result.output) PutText(output, wire);
  PutText(result.messages, wire);
  PutText(result.groupings, wire);
  PutSummary(result.summary, wire);
}

bool DecodeResult(const std::string& wire, BatchResult* result) {
  WireReader reader(wire);
  for (std::string& output : result->output) {
    if (!reader.Text(&output)) return false;
  }
  return reader.Text(&result->messages) && reader.Text(&result->groupings) &&
         GetSummary(&reader, &result->summary) && reader.AtEnd();
}

void EncodeSummary(const Summary& summary, std::string* wire) {
  wire->clear();
  PutSummary(summary, wire);
}

bool DecodeSummary(const std::string& wire, Summary* summary) {
  WireReader reader(wire);
  return GetSummary(&reader, summary) && reader.AtEnd();
}

// A pipe of the default size holds less than one batch or one result, so a worker could not
// finish writing a result, nor the feeder a batch, until the other side reads: every worker
// would wait on the parent's turn. Room for a whole batch lets the workers run ahead. Where the
// size cannot be changed the pipe works as it is, only slower, so the result is not checked.
void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int kPipeBytes = 1 << 20;
  fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
#else
  (void)fd;
#endif
}

bool OpenPipePair(int down[2], int up[2], const std::string& process, std::string* error) {
  if (pipe(down) != 0) {
    *error = "cannot create a pipe for " + process + ": " + std::strerror(errno);
    return false;
  }
  if (pipe(up) != 0) {
    *error = "cannot create a pipe for " + process + ": " + std::strerror(errno);
    close(down[0]);
    close(down[1]);
    return false;
  }
  WidenPipe(down[1]);
  WidenPipe(up[1]);
  return true;
}

bool WriteFrame(int fd, const std::string& payload) {
  uint64_t size = payload.size();
  return WriteAll(fd, reinterpret_cast<const char*>(&size), sizeof(size)) &&
         WriteAll(fd, payload.data(), payload.size());
}

bool ReadFrame(int fd, std::string* payload) {
  uint64_t size;
  if (!ReadAll(fd, reinterpret_cast<char*>(&size), sizeof(size))) return false;
  payload->resize(size);
  return ReadAll(fd, payload->data(), size);
}

}  // namespace tkbtool
