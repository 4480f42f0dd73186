// Provenance records what a result was made from, for the summaries and reports of the hosts: the
// tool's and the plug-in's versions, the plug-in's path, the reference data folder and the SHA-256
// of each of its files, where the data key came from and whether it was the built-in development
// key, whether the data is the build's sample data, the inputs with their sizes and SHA-256 (as
// read), the options and the start and end times. The same command over the same inputs gives the
// same record but for the times. It never holds the data key itself.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_PROVENANCE_H_
#define TKBGROUP_TOOLS_TKB_GROUP_PROVENANCE_H_

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host_setup.h"
#include "plugin_library.h"
#include "tkb_descriptions.h"

namespace tkbtool {

struct FileRecord {
  std::string name;  // an input as it was named ("standard input" for "-"), or a table's file name
  uint64_t bytes = 0;
  std::string sha256;  // of the bytes read; "" for an input never opened
  bool whole = true;   // false: the input was not read to its end
};

struct Provenance {
  std::string tool;  // ToolVersion of the host
  std::string libraryName;
  std::string libraryVersion;  // "MAJOR.MINOR", from CS_VersionMjr and CS_VersionMnr
  std::string plugin;          // the plug-in's path, resolved
  std::string dataFolder;      // resolved, with its final "/"
  std::vector<FileRecord> dataFiles;
  std::string keySource;  // "built-in", "key file PATH" or "TKB_DATA_KEY"
  bool builtInKey = false;
  bool sampleData = false;
  std::vector<FileRecord> inputs;
  std::vector<FileRecord> tariffs;  // the tariffs a run was priced with, if any
  std::vector<std::pair<std::string, std::string>> options;  // (name with "--", value or "")
  std::string started;                                       // UTC, as "2024-05-31T23:59:59Z"
  std::string ended;

  // What a reader must be warned of when the built-in development key or the built-in sample
  // data were used, in a sentence; "" when neither was.
  std::string Caution() const;
  // The caution as the one line a host writes to standard error ("TOOL: warning: ..."), or "".
  std::string Warning(const char* tool) const;

  // The record as the member values of a JSON object (the caller opens and closes it).
  void WriteJsonMembers(rapidjson::Writer<rapidjson::StringBuffer>* writer) const;

  // The record as rows of the summary CSV (Section, Name, Value, Count, Description).
  void AppendCsvRows(std::string* out) const;

  // How the key is described to a reader: "the built-in development key", "key file PATH", ...
  std::string KeyText() const;
  // The options as they would be written on a command line.
  std::string OptionsText() const;
};

// The digests of a data folder's six files and whether they are the build's sample data, as
// RecordSetUp records them, read on a thread of its own from construction on, so that a host has
// them read while the plug-in prepares (where no thread can be started, Take reads them). Take
// waits for them; the destructor waits too, so that no thread outlives the object: a host must
// have it taken or destroyed before it forks. Not copyable.
class DataFolderDigest {
 public:
  explicit DataFolderDigest(const HostOptions& options);
  ~DataFolderDigest();
  DataFolderDigest(const DataFolderDigest&) = delete;
  DataFolderDigest& operator=(const DataFolderDigest&) = delete;

  // Sets the provenance's data folder, files and sample flag; false with *error set when a file
  // cannot be read. Once only.
  bool Take(Provenance* provenance, std::string* error);

 private:
  void Read();

  std::string folder_;
  std::vector<FileRecord> files_;
  bool sampleData_ = false;
  bool read_ = false;
  std::string error_;
  std::thread thread_;
};

// Records what the host's set-up tells: the tool (`tool` is its name) and plug-in versions, the
// plug-in's and data folder's paths, the digests of the six data files, the key's source and
// whether it is the built-in key, and whether the data is the build's sample data; and reads the
// TKB descriptions of the data's code table with the same key. `plugin` must be loaded and
// prepared over `options.data`. False with *error set when a file cannot be read.
// The data files are taken from `digest` when one is given, else read here.
bool RecordSetUp(const char* tool, const HostOptions& options, const PluginLibrary& plugin,
                 Provenance* provenance, TkbDescriptions* descriptions, std::string* error,
                 DataFolderDigest* digest = nullptr);

// The time now, in UTC, as the Provenance times are written.
std::string UtcNow();

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_PROVENANCE_H_
