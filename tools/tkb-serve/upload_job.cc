#include "upload_job.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "batch_grouper.h"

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

void WriteFile(JsonWriter* writer, const char* name, const char* type, const std::string& content) {
  writer->StartObject();
  writer->Key("Name");
  writer->String(name);
  writer->Key("Type");
  writer->String(type);
  writer->Key("Base64");
  WriteText(writer, Base64(content));
  writer->EndObject();
}

std::string Finish(const rapidjson::StringBuffer& buffer) {
  std::string line(buffer.GetString(), buffer.GetSize());
  line.push_back('\n');
  return line;
}

}  // namespace

UploadJob::UploadJob(std::string upload, Format format, const ModeSchema* mode, HeaderRules rules)
    : upload_(std::move(upload)), format_(format), mode_(mode), rules_(std::move(rules)) {}

UploadJob::~UploadJob() {
  source_.reset();
  stream_.reset();
  if (file_ != nullptr) std::fclose(file_);
}

bool UploadJob::Start(std::string* error) {
  start_ = std::chrono::steady_clock::now();
  if (upload_.empty()) {
    *error = "the upload is empty";
    return false;
  }
  file_ = fmemopen(upload_.data(), upload_.size(), "rb");
  if (file_ == nullptr) {
    *error = "the upload cannot be read";
    return false;
  }
  stream_ = std::make_unique<InputStream>(file_);
  SourceOptions options;
  options.header = rules_;
  source_ = std::make_unique<SpellSource>(stream_.get(), "upload", format_, mode_, options);
  if (!source_->Start(error)) return false;
  if (format_ == Format::kCsv) {
    if (!source_->ignoredColumnsNote().empty()) notes_.push_back(source_->ignoredColumnsNote());
    if (!source_->hasSpellColumn()) notes_.push_back(NoSpellColumnNote(rules_.spellColumn));
    result_.output[kEpisodes] = BatchGrouper::EpisodesHeader(*mode_);
    result_.output[kSpells] = BatchGrouper::SpellsHeader(*mode_);
    result_.output[kErrors] = BatchGrouper::ErrorsHeader();
  }
  return true;
}

bool UploadJob::Step(GroupingService* service, std::string* line) {
  if (!source_->NextBatch(kBatchUnits, &batch_)) {
    *line = FinalLine();
    return false;
  }
  BatchResult batchResult;
  service->GroupBatch(batch_, format_ == Format::kCsv ? mode_ : nullptr, &batchResult);
  for (int stream = 0; stream < kStreamCount; ++stream) {
    result_.output[stream] += batchResult.output[stream];
  }
  result_.summary.Merge(batchResult.summary);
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
  *line = ProgressLine();
  return true;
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
  writer.Uint64(upload_.size());
  writer.Key("Spells");
  writer.Uint64(result_.summary.spells);
  writer.Key("Rejected");
  writer.Uint64(result_.summary.rejected);
  writer.EndObject();
  writer.EndObject();
  return Finish(buffer);
}

std::string UploadJob::FinalLine() const {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string summary = result_.summary.Json(seconds);
  while (!summary.empty() && summary.back() == '\n') summary.pop_back();

  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("Summary");
  writer.RawValue(summary.data(), summary.size(), rapidjson::kObjectType);
  writer.Key("Files");
  writer.StartArray();
  if (format_ == Format::kCsv) {
    WriteFile(&writer, "episodes.csv", "text/csv", result_.output[kEpisodes]);
    WriteFile(&writer, "spells.csv", "text/csv", result_.output[kSpells]);
    WriteFile(&writer, "errors.csv", "text/csv", result_.output[kErrors]);
  } else {
    WriteFile(&writer, "responses.jsonl", "application/x-ndjson", result_.output[kJsonl]);
  }
  writer.EndArray();
  writer.Key("Messages");
  writer.StartArray();
  for (const std::string& message : messages_) WriteText(&writer, message);
  writer.EndArray();
  writer.Key("MessagesLeftOut");
  writer.Uint64(messagesLeftOut_);
  writer.Key("Notes");
  writer.StartArray();
  for (const std::string& note : notes_) WriteText(&writer, note);
  writer.EndArray();
  writer.EndObject();
  return Finish(buffer);
}

}  // namespace tkbtool
