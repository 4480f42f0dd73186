#include "provenance.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "command_line.h"
#include "csv.h"
#include "refdata/data_key.h"
#include "refdata/reference_tables.h"
#include "sha256.h"

namespace tkbtool {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(JsonWriter* writer, const std::string& text) {
  writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// `path` made absolute with links resolved, or as given when that fails.
std::string Resolved(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string text(resolved);
  std::free(resolved);
  return text;
}

std::string ResolvedFolder(const std::string& folder) {
  std::string text = Resolved(folder);
  if (text.empty() || text.back() != '/') text.push_back('/');
  return text;
}

bool DigestDataFiles(const std::string& folder, std::vector<FileRecord>* files,
                     std::string* error) {
  files->clear();
  for (size_t table = 0; table < tkb::kReferenceTableCount; ++table) {
    FileRecord file;
    file.name = tkb::TableFileName(table);
    const std::string path = folder + file.name;
    struct stat info;
    // Only a regular file is read: a FIFO would hold the open, and the digests may be taken
    // before the plug-in has refused such a folder.
    if (stat(path.c_str(), &info) != 0) {
      *error = "cannot read the reference data file " + path + ": " + std::strerror(errno);
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      *error = "cannot read the reference data file " + path +
               ": it is not a regular file; give a folder that tkb-pack build wrote";
      return false;
    }
    if (!Sha256OfFile(path, &file.sha256, error)) return false;
    file.bytes = static_cast<uint64_t>(info.st_size);
    files->push_back(file);
  }
  return true;
}

// Whether the files of `folder` are those of the build's packed sample data: the same folder, or
// the same bytes elsewhere (a copy). A build without its sample folder has none to compare with.
bool IsSampleData(const std::string& folder, const std::vector<FileRecord>& files) {
  HostOptions defaults;
  std::string ignored;
  ApplyHostDefaults(&defaults, &ignored);
  const std::string sample = ResolvedFolder(defaults.data);
  if (sample == folder) return true;
  std::vector<FileRecord> sampleFiles;
  if (!DigestDataFiles(sample, &sampleFiles, &ignored)) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].sha256 != sampleFiles[i].sha256) return false;
  }
  return true;
}

void WriteFiles(JsonWriter* writer, const char* name, const std::vector<FileRecord>& files) {
  writer->Key(name);
  writer->StartArray();
  for (const FileRecord& file : files) {
    writer->StartObject();
    writer->Key("Name");
    WriteText(writer, file.name);
    writer->Key("Bytes");
    writer->Uint64(file.bytes);
    writer->Key("SHA256");
    WriteText(writer, file.sha256);
    if (!file.whole) {
      writer->Key("Whole");
      writer->Bool(false);
    }
    writer->EndObject();
  }
  writer->EndArray();
}

void AppendRow(const std::string& section, const std::string& name, const std::string& value,
               const std::string& count, std::string* out) {
  AppendCsvRow({section, name, value, count, ""}, out);
}

}  // namespace

std::string Provenance::Caution() const {
  if (sampleData && builtInKey) {
    return "grouped with the built-in sample reference data and development key, which are only "
           "for trying the tools out: give --data and --key-file (or TKB_DATA_KEY) for real "
           "results";
  } else if (sampleData) {
    return "grouped with the built-in sample reference data, which is only for trying the tools "
           "out: give --data with your reference data for real results";
  } else if (builtInKey) {
    return "the reference data was deciphered with the built-in development key, which is only "
           "for trying the tools out: give --key-file (or TKB_DATA_KEY) with your data's key";
  }
  return "";
}

std::string Provenance::Warning(const char* tool) const {
  std::string caution = Caution();
  return caution.empty() ? "" : std::string(tool) + ": warning: " + caution + "\n";
}

std::string Provenance::KeyText() const {
  if (builtInKey && keySource == "built-in") return "the built-in development key";
  if (builtInKey) return keySource + " (the built-in development key)";
  return keySource;
}

std::string Provenance::OptionsText() const {
  std::string text;
  for (const auto& [name, value] : options) {
    if (!text.empty()) text.push_back(' ');
    text += value.empty() ? name : name + " " + value;
  }
  return text;
}

void Provenance::WriteDataJsonMembers(JsonWriter* writer) const {
  writer->Key("DataFolder");
  WriteText(writer, dataFolder);
  WriteFiles(writer, "DataFiles", dataFiles);
  writer->Key("DataKey");
  WriteText(writer, keySource);
  writer->Key("BuiltInKey");
  writer->Bool(builtInKey);
  writer->Key("SampleData");
  writer->Bool(sampleData);
}

void Provenance::WriteJsonMembers(JsonWriter* writer) const {
  writer->Key("Tool");
  WriteText(writer, tool);
  writer->Key("Library");
  WriteText(writer, libraryName);
  writer->Key("LibraryVersion");
  WriteText(writer, libraryVersion);
  writer->Key("Plugin");
  WriteText(writer, plugin);
  WriteDataJsonMembers(writer);
  writer->Key("Warning");
  WriteText(writer, Caution());
  WriteFiles(writer, "Inputs", inputs);
  if (!tariffs.empty()) WriteFiles(writer, "Tariffs", tariffs);
  writer->Key("Options");
  writer->StartArray();
  for (const auto& [name, value] : options) {
    writer->StartArray();
    WriteText(writer, name);
    WriteText(writer, value);
    writer->EndArray();
  }
  writer->EndArray();
  writer->Key("Started");
  WriteText(writer, started);
  writer->Key("Ended");
  WriteText(writer, ended);
}

void Provenance::AppendDataCsvRows(const std::string& prefix, std::string* out) const {
  AppendRow(prefix + "data folder", "", dataFolder, "", out);
  for (const FileRecord& file : dataFiles) {
    AppendRow(prefix + "data file", file.name, file.sha256, std::to_string(file.bytes), out);
  }
  AppendRow(prefix + "data key", "", keySource, "", out);
  AppendRow(prefix + "built-in key", "", builtInKey ? "yes" : "no", "", out);
  AppendRow(prefix + "sample data", "", sampleData ? "yes" : "no", "", out);
}

void Provenance::AppendCsvRows(std::string* out) const {
  AppendRow("tool", "", tool, "", out);
  AppendRow("library", libraryName, libraryVersion, "", out);
  AppendRow("plugin", "", plugin, "", out);
  AppendDataCsvRows("", out);
  for (const FileRecord& file : inputs) {
    AppendRow(file.whole ? "input" : "input, read in part", file.name, file.sha256,
              std::to_string(file.bytes), out);
  }
  for (const FileRecord& file : tariffs) {
    AppendRow("tariff", file.name, file.sha256, std::to_string(file.bytes), out);
  }
  for (const auto& [name, value] : options) AppendRow("option", name, value, "", out);
  AppendRow("started", "", started, "", out);
  AppendRow("ended", "", ended, "", out);
}

DataFolderDigest::DataFolderDigest(const HostOptions& options)
    : folder_(ResolvedFolder(options.data)) {
  try {
    thread_ = std::thread(&DataFolderDigest::Read, this);
  } catch (const std::system_error&) {
    // Take reads the files itself.
  }
}

DataFolderDigest::~DataFolderDigest() {
  if (thread_.joinable()) thread_.join();
}

void DataFolderDigest::Read() {
  read_ = DigestDataFiles(folder_, &files_, &error_);
  if (read_) sampleData_ = IsSampleData(folder_, files_);
}

bool DataFolderDigest::Take(Provenance* provenance, std::string* error) {
  if (thread_.joinable()) {
    thread_.join();
  } else {
    Read();
  }
  provenance->dataFolder = folder_;
  provenance->dataFiles = std::move(files_);
  provenance->sampleData = sampleData_;
  if (!read_) *error = error_;
  return read_;
}

bool RecordSetUp(const char* tool, const HostOptions& options, const PluginLibrary& plugin,
                 Provenance* provenance, TkbDescriptions* descriptions, std::string* error,
                 DataFolderDigest* digest) {
  provenance->tool = ToolVersion(tool);
  provenance->libraryName = plugin.Name();
  provenance->libraryVersion =
      std::to_string(plugin.VersionMajor()) + "." + std::to_string(plugin.VersionMinor());
  provenance->plugin = Resolved(options.plugin);
  provenance->dataFolder = ResolvedFolder(options.data);
  std::string key;
  if (!ReadDataKey(options.keyFile, &key, error)) return false;
  provenance->keySource = !options.keyFile.empty() ? "key file " + options.keyFile
                          : !key.empty()           ? "TKB_DATA_KEY"
                                                   : "built-in";
  // A key given that is the built-in one is still the development key.
  provenance->builtInKey = key.empty() || key == tkb::DefaultDataKey();
  if (digest != nullptr) {
    if (!digest->Take(provenance, error)) return false;
  } else {
    if (!DigestDataFiles(provenance->dataFolder, &provenance->dataFiles, error)) return false;
    provenance->sampleData = IsSampleData(provenance->dataFolder, provenance->dataFiles);
  }
  return ReadTkbDescriptions(options.data, key, descriptions, error);
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts;
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace tkbtool
