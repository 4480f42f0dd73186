#include "pack_commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "refdata/table_packer.h"

namespace tkbtool {

const char* const kPlainTableFiles[6] = {"ValidationLists.csv", "Lists.csv",
                                         "RuleDefs.csv",        "TriggerAndRulesToTkb.csv",
                                         "Combination.csv",     "Code.csv"};

namespace {

namespace fs = std::filesystem;

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::error_code code;
  if (fs::is_directory(path, code)) {
    *error = path + " is a folder, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

// Writes through a temporary file and a rename, so that a failed run leaves no partial table.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string temporary = path + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      *error = "cannot write " + path;
      out.close();
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code code;
  fs::rename(temporary, path, code);
  if (code) {
    *error = "cannot write " + path + ": " + code.message();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool IsTableName(const std::string& name) {
  for (const char* table : kPlainTableFiles) {
    if (name == table) return true;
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
  for (const char* table : kPlainTableFiles) {
    if (found.count(table) == 0) {
      *error = sourceDir + " lacks the table " + table;
      return false;
    }
  }
  return true;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

}  // namespace

bool EncryptFile(const std::string& in, const std::string& out, const std::string& key,
                 std::string* error) {
  std::string plaintext, enciphered;
  if (!ReadWholeFile(in, &plaintext, error)) return false;
  if (!tkb::EncipherTable(plaintext, key, &enciphered)) {
    *error = "the data key is empty";
    return false;
  }
  return WriteWholeFile(out, enciphered, error);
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
  if (std::fwrite(plaintext.data(), 1, plaintext.size(), out) != plaintext.size() ||
      std::fflush(out) != 0) {
    *error = "cannot write the plaintext of " + in;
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
  for (const char* table : kPlainTableFiles) {
    if (!EncryptFile(InFolder(sourceDir, table), InFolder(outDir, std::string(table) + ".enc"), key,
                     error)) {
      return false;
    }
  }
  return true;
}

}  // namespace tkbtool
