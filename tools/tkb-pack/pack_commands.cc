#include "pack_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "output_file.h"
#include "refdata/reference_tables.h"
#include "refdata/table_packer.h"

namespace tkbtool {

namespace {

namespace fs = std::filesystem;

std::string Reason() { return std::strerror(errno); }

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::error_code code;
  if (fs::is_directory(path, code)) {
    *error = path + " is a folder, not a file";
    return false;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot open " + path + ": " + Reason();
    return false;
  }
  bytes->clear();
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes->append(chunk, got);
  bool failed = std::ferror(in) != 0;
  std::string reason = Reason();
  std::fclose(in);
  if (failed) {
    *error = "cannot read " + path + ": " + reason;
    return false;
  }
  return true;
}

bool IsTableName(const std::string& name) {
  for (size_t table = 0; table < tkb::kReferenceTableCount; ++table) {
    if (name == tkb::PlaintextTableFileName(table)) return true;
  }
  return false;
}

bool HasCsvExtension(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0;
}

// Checks that `sourceDir` holds the six tables and no other .csv file.
bool CheckSourceFolder(const std::string& sourceDir, std::string* error) {
  std::error_code code;
  fs::directory_iterator entries(sourceDir, code);
  if (code) {
    *error = "cannot read the folder " + sourceDir + ": " + code.message();
    return false;
  }
  std::set<std::string> found;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!HasCsvExtension(name)) continue;
    if (!IsTableName(name)) {
      *error = sourceDir + " holds " + name + ", which is not one of the six tables";
      return false;
    }
    found.insert(name);
  }
  for (size_t table = 0; table < tkb::kReferenceTableCount; ++table) {
    if (found.count(tkb::PlaintextTableFileName(table)) == 0) {
      *error = sourceDir + " lacks the table " + tkb::PlaintextTableFileName(table);
      return false;
    }
  }
  return true;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

}  // namespace

namespace {

// Enciphers the table `in` into the temporary file of *out, finished but not yet in place.
bool EncipherInto(const std::string& in, const std::string& key, OutputFile* out,
                  std::string* error) {
  std::string plaintext, enciphered;
  if (!ReadWholeFile(in, &plaintext, error)) return false;
  if (!tkb::EncipherTable(plaintext, key, &enciphered)) {
    *error = "the data key is empty";
    return false;
  }
  return out->Open(error) && out->Write(enciphered, error) && out->Finish(error);
}

}  // namespace

bool EncryptFile(const std::string& in, const std::string& out, const std::string& key,
                 std::string* error) {
  OutputFile file(out);
  return EncipherInto(in, key, &file, error) && file.Commit(error);
}

bool DecryptFile(const std::string& in, std::FILE* out, const std::string& key,
                 std::string* error) {
  std::string enciphered, plaintext;
  if (!ReadWholeFile(in, &enciphered, error)) return false;
  if (enciphered.size() % 8 != 0) {
    *error = in + " is not a whole number of 8-byte blocks";
    return false;
  }
  if (!tkb::DecipherTable(enciphered, key, &plaintext)) {
    *error = "the data key is empty";
    return false;
  }
  const size_t textLength = plaintext.size() - tkb::FillLength(plaintext.data(), plaintext.size());
  if (!tkb::IsText(plaintext.data(), textLength, false)) {
    *error = in +
             " does not decipher to text: the data key does not fit it, or it is not an "
             "enciphered table";
    return false;
  }
  if (std::fwrite(plaintext.data(), 1, textLength, out) != textLength || std::fflush(out) != 0) {
    *error = "cannot write the plaintext of " + in + ": " + Reason();
    return false;
  }
  return true;
}

bool BuildDataSet(const std::string& sourceDir, const std::string& outDir, const std::string& key,
                  std::string* error) {
  if (key.empty()) {
    *error = "the data key is empty";
    return false;
  }
  if (!CheckSourceFolder(sourceDir, error)) return false;
  std::error_code code;
  fs::create_directories(outDir, code);
  if (code || !fs::is_directory(outDir, code)) {
    *error = "cannot create the folder " + outDir + (code ? ": " + code.message() : "");
    return false;
  }
  // Every table is enciphered before any is put in place, so that a failed build leaves the
  // folder's earlier tables as they were rather than a mix of two data sets.
  std::vector<std::unique_ptr<OutputFile>> files;
  for (size_t table = 0; table < tkb::kReferenceTableCount; ++table) {
    files.push_back(std::make_unique<OutputFile>(InFolder(outDir, tkb::TableFileName(table))));
    if (!EncipherInto(InFolder(sourceDir, tkb::PlaintextTableFileName(table)), key,
                      files.back().get(), error)) {
      return false;
    }
  }
  for (auto& file : files) {
    if (!file->Commit(error)) return false;
  }
  return true;
}

}  // namespace tkbtool
