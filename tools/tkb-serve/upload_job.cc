#include "upload_job.h"

#include <cstring>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "batch_grouper.h"
#include "compare_report.h"
#include "csv.h"
#include "report_html.h"
#include "summary_report.h"

namespace tkbtool {
namespace {

// Small batches, so that a small file still shows its progress and a single request waits for
// the plug-in no longer than one batch takes.
constexpr size_t kBatchUnits = 32;
// Rejected records are named in the page up to this count; the CSV error file has them all.
constexpr size_t kMessageLimit = 100;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(JsonWriter* writer, const std::string& text) {
  writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// The output files travel in base64: the page hands their bytes to the download unchanged,
// whatever their encoding.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 |
                     static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    text.push_back(kDigits[group >> 18]);
    text.push_back(kDigits[(group >> 12) & 63]);
    text.push_back(kDigits[(group >> 6) & 63]);
    text.push_back(kDigits[group & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    text.push_back(kDigits[group >> 18]);
    text.push_back(kDigits[(group >> 12) & 63]);
    text.push_back(rest == 2 ? kDigits[(group >> 6) & 63] : '=');
    text.push_back('=');
  }
  return text;
}

// The output files of each format, in the order the final line gives them.
struct OutputFile {
  int stream;
  const char* name;
  const char* type;
};
const OutputFile kCsvFiles[] = {{kEpisodes, "episodes.csv", "text/csv"},
                                {kSpells, "spells.csv", "text/csv"},
                                {kErrors, "errors.csv", "text/csv"}};
const OutputFile kJsonlFiles[] = {{kJsonl, "responses.jsonl", "application/x-ndjson"}};
// The comparison with a second release, after the files of the format.
const OutputFile kCompareFile = {kStreamCount, "compare.csv", "text/csv"};

// The bytes of an output file read for one piece of the final line: a multiple of 3, so that the
// pieces of base64 join into the base64 of the whole.
constexpr size_t kChunkBytes = 3 * 16 * 1024;

std::string Finish(const rapidjson::StringBuffer& buffer) {
  std::string line(buffer.GetString(), buffer.GetSize());
  line.push_back('\n');
  return line;
}

std::string ErrorLine(const std::string& message) { return ErrorObject(message) + "\n"; }

// The output files of the format: *count of them.
const OutputFile* FilesOf(Format format, size_t* count) {
  if (format == Format::kCsv) {
    *count = sizeof(kCsvFiles) / sizeof(kCsvFiles[0]);
    return kCsvFiles;
  }
  *count = 1;
  return kJsonlFiles;
}

std::string CsvHeader(int stream, const ModeSchema& mode) {
  if (stream == kEpisodes) return BatchGrouper::EpisodesHeader(mode);
  if (stream == kSpells) return BatchGrouper::SpellsHeader(mode);
  return BatchGrouper::ErrorsHeader();
}

}  // namespace

// One file of the final line whose bytes are in memory, with its comma.
std::string FileMember(const char* name, const char* type, const std::string& bytes) {
  return std::string(",{\"Name\":\"") + name + "\",\"Type\":\"" + type + "\",\"Base64\":\"" +
         Base64(bytes) + "\"}";
}

UploadJob::UploadJob(std::unique_ptr<SpoolFile> upload, std::string name, Format format,
                     const ModeSchema* mode, HeaderRules rules)
    : upload_(std::move(upload)),
      name_(std::move(name)),
      format_(format),
      mode_(mode),
      rules_(std::move(rules)) {}

UploadJob::~UploadJob() {
  source_.reset();
  stream_.reset();
}

bool UploadJob::Start(std::string* error) {
  start_ = std::chrono::steady_clock::now();
  started_ = UtcNow();
  if (upload_->size() == 0) {
    *error = "the upload is empty";
    return false;
  }
  if (!upload_->Rewind()) {
    *error = "the upload cannot be read: " + upload_->error();
    return false;
  }
  stream_ = std::make_unique<InputStream>(upload_->file());
  // The server never forks, so the digest may hash on a thread of its own from the start.
  digest_.Start();
  stream_->DigestInto(&digest_);
  SourceOptions options;
  options.header = rules_;
  source_ = std::make_unique<SpellSource>(stream_.get(), "upload", format_, mode_, options);
  if (!source_->Start(error)) return false;
  if (format_ == Format::kCsv) {
    if (!source_->ignoredColumnsNote().empty()) notes_.push_back(source_->ignoredColumnsNote());
    if (!source_->hasSpellColumn()) notes_.push_back(NoSpellColumnNote(rules_.spellColumn));
  }
  size_t count = 0;
  const OutputFile* files = FilesOf(format_, &count);
  for (size_t i = 0; i < count; ++i) {
    SpoolFile& output = outputs_[files[i].stream];
    if (!output.Open(error)) return false;
    if (format_ == Format::kCsv && !output.Append(CsvHeader(files[i].stream, *mode_))) {
      *error = "the results cannot be kept: " + output.error();
      return false;
    }
  }
  return true;
}

UploadJob::Step UploadJob::Next(GroupingService* service, std::string* piece) {
  if (!grouping_) return NextOfFinalLine(piece);
  if (Group(service, piece)) return Step::kMore;
  // The input is used up, or an output could not be written (*piece then says so).
  if (!piece->empty()) return Step::kLast;
  grouping_ = false;
  MakeSummaries(*service);
  for (SpoolFile& output : outputs_) {
    if (output.file() != nullptr && !output.Rewind()) {
      *piece = ErrorLine("the results cannot be kept: " + output.error());
      return Step::kLast;
    }
  }
  if (comparison_ && !compare_.Rewind()) {
    *piece = ErrorLine("the results cannot be kept: " + compare_.error());
    return Step::kLast;
  }
  *piece = FinalLineStart();
  return Step::kMore;
}

// Groups the next batch into the output files and sets *piece to a progress line. False at the
// end of the input (*piece empty), or with *piece the error line when an output file could not
// be written.
bool UploadJob::Group(GroupingService* service, std::string* piece) {
  piece->clear();
  if (service->comparing() && !comparison_ && !StartComparison(*service, piece)) return false;
  if (!source_->NextBatch(kBatchUnits, &batch_)) {
    // The spool ends early only by a read error: the upload must not pass for read whole.
    if (stream_->readError() != 0) {
      *piece = ErrorLine("cannot read the upload " + name_ +
                         " back from its spool file: " + std::strerror(stream_->readError()));
    }
    return false;
  }
  BatchResult batchResult;
  const ModeSchema* csvMode = format_ == Format::kCsv ? mode_ : nullptr;
  if (comparison_) {
    if (!GroupCompared(service, csvMode, &batchResult, piece)) return false;
  } else {
    service->GroupBatch(batch_, csvMode, &batchResult);
  }
  for (int stream = 0; stream < kStreamCount; ++stream) {
    SpoolFile& output = outputs_[stream];
    if (output.file() != nullptr && !output.Append(batchResult.output[stream])) {
      *piece = ErrorLine("the results cannot be kept: " + output.error());
      return false;
    }
  }
  summary_.Merge(batchResult.summary);
  size_t start = 0;
  while (start < batchResult.messages.size()) {
    size_t end = batchResult.messages.find('\n', start);
    if (end == std::string::npos) end = batchResult.messages.size();
    if (messages_.size() < kMessageLimit) {
      messages_.push_back(batchResult.messages.substr(start, end - start));
    } else {
      ++messagesLeftOut_;
    }
    start = end + 1;
  }
  *piece = ProgressLine();
  return true;
}

// The summary of the whole upload, as tkb-group gives it for a run, with the provenance of the
// server's set-up and the upload as its input.
void UploadJob::MakeSummaries(const GroupingService& service) {
  Provenance provenance = service.provenance();
  provenance.inputs.push_back({name_, digest_.bytes(), digest_.Finish(), true});
  provenance.options.emplace_back("format", format_ == Format::kCsv ? "csv" : "jsonl");
  if (format_ == Format::kCsv) {
    provenance.options.emplace_back("mode", mode_->name);
    provenance.options.emplace_back("spellColumn", rules_.spellColumn);
    if (rules_.allowUnknownColumns) provenance.options.emplace_back("allowUnknownColumns", "1");
  }
  provenance.started = started_;
  provenance.ended = UtcNow();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  summary_.priced = service.tariff() != nullptr;
  const RunReport report{summary_, service.descriptions(), provenance, seconds};
  summaryJson_ = SummaryJson(report);
  std::string summaryCsv = SummaryCsv(report);
  std::string reportHtml = ReportHtml(report);
  if (comparison_) {
    reportHtml = WithCompareSection(reportHtml, *comparison_, service.compareProvenance(),
                                    service.descriptions(), service.compareDescriptions());
    summaryJson_ = WithCompareMember(summaryJson_, *comparison_, service.compareProvenance(),
                                     service.descriptions(), service.compareDescriptions());
    summaryCsv = WithCompareRows(summaryCsv, *comparison_, service.compareProvenance(),
                                 service.compareDescriptions());
  }
  while (!summaryJson_.empty() && summaryJson_.back() == '\n') summaryJson_.pop_back();
  summaryFiles_ = FileMember("summary.csv", "text/csv", summaryCsv) +
                  FileMember("report.html", "text/html", reportHtml);
}

// The final line after its start: each output file's members and then its base64 a chunk at a
// time, the summary files, and at last the messages.
UploadJob::Step UploadJob::NextOfFinalLine(std::string* piece) {
  size_t count = 0;
  const OutputFile* files = FilesOf(format_, &count);
  if (file_ == count + (comparison_ ? 1 : 0)) {
    *piece = summaryFiles_ + FinalLineEnd();
    return Step::kLast;
  }
  const OutputFile& file = file_ < count ? files[file_] : kCompareFile;
  piece->clear();
  if (!fileStarted_) {
    if (file_ > 0) piece->push_back(',');
    *piece +=
        std::string("{\"Name\":\"") + file.name + "\",\"Type\":\"" + file.type + "\",\"Base64\":\"";
    fileStarted_ = true;
  }
  SpoolFile& output = file_ < count ? outputs_[file.stream] : compare_;
  if (output.Read(kChunkBytes, &chunk_)) {
    *piece += Base64(chunk_);
    return Step::kMore;
  }
  if (!output.error().empty()) return Step::kFailed;
  *piece += "\"}";
  ++file_;
  fileStarted_ = false;
  return Step::kMore;
}

// The comparison file, opened with its header when the server compares with a second release.
bool UploadJob::StartComparison(const GroupingService& service, std::string* piece) {
  std::string error;
  std::string header;
  const bool priced = service.tariff() != nullptr;
  AppendCsvRow(ReleaseComparison::Columns(priced), &header);
  if (!compare_.Open(&error) || !compare_.Append(header)) {
    *piece = ErrorLine("the results cannot be kept: " + (error.empty() ? compare_.error() : error));
    return false;
  }
  comparison_ = std::make_unique<ReleaseComparison>(priced);
  return true;
}

bool UploadJob::GroupCompared(GroupingService* service, const ModeSchema* csvMode,
                              BatchResult* result, std::string* piece) {
  std::string error;
  if (!service->GroupBatchCompared(batch_, csvMode, result, &groupings_, &error) ||
      !comparison_->AddBatch(result->groupings, groupings_, &compareRows_, &error)) {
    *piece = ErrorLine("the comparison failed: " + error);
    return false;
  }
  bool kept = compare_.Append(compareRows_);
  compareRows_.clear();
  if (!kept) *piece = ErrorLine("the results cannot be kept: " + compare_.error());
  return kept;
}

std::string UploadJob::ProgressLine() const {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("Progress");
  writer.StartObject();
  writer.Key("Done");
  writer.Uint64(stream_->bytesRead());
  writer.Key("Total");
  writer.Uint64(upload_->size());
  writer.Key("Spells");
  writer.Uint64(summary_.spells());
  writer.Key("Rejected");
  writer.Uint64(summary_.rejected());
  writer.EndObject();
  writer.EndObject();
  return Finish(buffer);
}

// The final line is {"Summary":{...},"Files":[{"Name":...,"Type":...,"Base64":...},...],
// "Messages":[...],"MessagesLeftOut":N}: this is the text up to the first file.
std::string UploadJob::FinalLineStart() const {
  return "{\"Summary\":" + summaryJson_ + ",\"Files\":[";
}

std::string UploadJob::FinalLineEnd() const {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartArray();
  for (const std::string& message : messages_) WriteText(&writer, message);
  writer.EndArray();
  rapidjson::StringBuffer notes;
  JsonWriter notesWriter(notes);
  notesWriter.StartArray();
  for (const std::string& note : notes_) WriteText(&notesWriter, note);
  notesWriter.EndArray();
  return "],\"Messages\":" + std::string(buffer.GetString(), buffer.GetSize()) +
         ",\"MessagesLeftOut\":" + std::to_string(messagesLeftOut_) +
         ",\"Notes\":" + std::string(notes.GetString(), notes.GetSize()) + "}\n";
}

}  // namespace tkbtool
