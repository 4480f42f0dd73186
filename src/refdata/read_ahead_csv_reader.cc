#include "refdata/read_ahead_csv_reader.h"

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
  options.decipherAhead = true;
  const bool opened = reader_.Open(path, key, options);
  // Skipping a header line reads the first chunk, whose read may already have failed.
  rowsRead_ = 0;
  readFailedAt_ = reader_.ReadFailed() ? 0 : UINT64_MAX;
  TakeReaderState();
  if (!opened) return false;
  readAhead_ = std::make_unique<ReadAheadThread<Block>>(
      kBlocks, [this](Block* block) { return FillBlock(block); });
  return true;
}

void ReadAheadCsvReader::Stop() {
  readAhead_.reset();
  current_.reset();
  ended_ = false;
  nextRow_ = 0;
  nextField_ = 0;
  rowsTaken_ = 0;
  fieldCount_ = 0;
}

bool ReadAheadCsvReader::FillBlock(Block* block) {
  block->Clear();
  for (size_t rows = 0; rows < kRowsPerBlock; ++rows) {
    const int count = reader_.NextRowInto(&block->fields, block->fieldsUsed);
    ++rowsRead_;
    if (readFailedAt_ == UINT64_MAX && reader_.ReadFailed()) readFailedAt_ = rowsRead_;
    block->fieldCounts.push_back(count);
    block->rowNumbers.push_back(reader_.rowNumber());
    block->fieldsUsed += static_cast<size_t>(count);
    if (count == 0) break;
  }
  block->failedAt = readFailedAt_;
  block->readError = reader_.readError();
  block->deciphersToText = reader_.DeciphersToText();
  return block->fieldCounts.back() == 0;
}

int ReadAheadCsvReader::NextRow() {
  ++rowsTaken_;
  if (ended_ || !readAhead_) return fieldCount_ = 0;
  if (!current_ || nextRow_ == current_->fieldCounts.size()) {
    current_ = readAhead_->Take(std::move(current_));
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
