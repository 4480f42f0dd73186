#include "refdata/read_ahead_csv_reader.h"

#include <system_error>
#include <utility>

namespace tkb {
namespace {

// Large enough that handing a block over, which may wake the other thread, costs little beside
// reading it; small enough that the caller starts soon.
constexpr size_t kRowsPerBlock = 4096;
constexpr size_t kBlocks = 6;

}  // namespace

ReadAheadCsvReader::~ReadAheadCsvReader() { Stop(); }

bool ReadAheadCsvReader::Open(const std::string& path, const std::string& key,
                              CsvReadOptions options) {
  Stop();
  const bool opened = reader_.Open(path, key, options);
  // Skipping a header line reads the first chunk, whose read may already have failed.
  rowsRead_ = 0;
  rowsTaken_ = 0;
  readFailedAt_ = reader_.ReadFailed() ? 0 : UINT64_MAX;
  TakeReaderState();
  if (!opened) return false;
  try {
    thread_ = std::thread(&ReadAheadCsvReader::ReadRows, this);
    threaded_ = true;
  } catch (const std::system_error&) {
    threaded_ = false;  // the rows are read as they are asked for
  }
  return true;
}

void ReadAheadCsvReader::Stop() {
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  threaded_ = false;
  stopping_ = false;
  full_.clear();
  failure_ = nullptr;
  current_.reset();
  ended_ = false;
  nextRow_ = 0;
  nextField_ = 0;
  rowsTaken_ = 0;
}

void ReadAheadCsvReader::ReadRows() {
  size_t blocksMade = 0;
  try {
    for (;;) {
      std::unique_ptr<Block> block;
      {
        std::unique_lock<std::mutex> lock(lock_);
        readerWaits_ = true;
        changed_.wait(lock, [&] { return stopping_ || !free_.empty() || blocksMade < kBlocks; });
        readerWaits_ = false;
        if (stopping_) return;
        if (!free_.empty()) {
          block = std::move(free_.back());
          free_.pop_back();
        }
      }
      if (!block) {
        block = std::make_unique<Block>();
        ++blocksMade;
      }
      const bool ended = FillBlock(block.get());
      bool wake;
      {
        std::lock_guard<std::mutex> lock(lock_);
        full_.push_back(std::move(block));
        wake = callerWaits_;
      }
      if (wake) changed_.notify_all();
      if (ended) return;
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      failure_ = std::current_exception();
    }
    changed_.notify_all();
  }
}

bool ReadAheadCsvReader::FillBlock(Block* block) {
  block->Clear();
  for (size_t rows = 0; rows < kRowsPerBlock; ++rows) {
    const int count = reader_.NextRow();
    ++rowsRead_;
    if (readFailedAt_ == UINT64_MAX && reader_.ReadFailed()) readFailedAt_ = rowsRead_;
    block->fieldCounts.push_back(count);
    block->rowNumbers.push_back(reader_.rowNumber());
    for (int i = 0; i < count; ++i) {
      if (block->fieldsUsed == block->fields.size()) block->fields.emplace_back();
      block->fields[block->fieldsUsed++] = reader_.Field(i);
    }
    if (count == 0) break;
  }
  block->failedAt = readFailedAt_;
  block->readError = reader_.readError();
  block->deciphersToText = reader_.DeciphersToText();
  return block->fieldCounts.back() == 0;
}

std::unique_ptr<ReadAheadCsvReader::Block> ReadAheadCsvReader::TakeBlock(
    std::unique_ptr<Block> used) {
  std::unique_ptr<Block> next;
  bool wake;
  {
    std::unique_lock<std::mutex> lock(lock_);
    if (used) free_.push_back(std::move(used));
    callerWaits_ = true;
    changed_.wait(lock, [&] { return !full_.empty() || failure_ != nullptr; });
    callerWaits_ = false;
    if (full_.empty()) std::rethrow_exception(failure_);
    next = std::move(full_.front());
    full_.pop_front();
    wake = readerWaits_;
  }
  if (wake) changed_.notify_all();
  return next;
}

int ReadAheadCsvReader::NextRow() {
  ++rowsTaken_;
  if (!threaded_) {
    fieldCount_ = reader_.NextRow();
    TakeReaderState();
    if (row_.size() < static_cast<size_t>(fieldCount_)) row_.resize(fieldCount_);
    for (int i = 0; i < fieldCount_; ++i) row_[i] = reader_.Field(i);
    rowFields_ = row_.data();
    return fieldCount_;
  }
  if (ended_) return fieldCount_ = 0;
  if (!current_ || nextRow_ == current_->fieldCounts.size()) {
    current_ = TakeBlock(std::move(current_));
    nextRow_ = 0;
    nextField_ = 0;
    failedAfter_ = current_->failedAt;
    readError_ = current_->readError;
    deciphersToText_ = current_->deciphersToText;
  }
  rowNumber_ = current_->rowNumbers[nextRow_];
  fieldCount_ = current_->fieldCounts[nextRow_++];
  rowFields_ = current_->fields.data() + nextField_;
  nextField_ += static_cast<size_t>(fieldCount_);
  ended_ = fieldCount_ == 0;
  return fieldCount_;
}

void ReadAheadCsvReader::TakeReaderState() {
  failedAfter_ = reader_.ReadFailed() ? 0 : UINT64_MAX;
  readError_ = reader_.readError();
  deciphersToText_ = reader_.DeciphersToText();
  rowNumber_ = reader_.rowNumber();
}

bool ReadAheadCsvReader::ReadFailed() const { return rowsTaken_ >= failedAfter_; }

}  // namespace tkb
