#include "data_key_source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tkbtool {

bool ReadDataKey(const std::string& keyFile, std::string* key, std::string* error) {
  if (!keyFile.empty()) {
    std::ifstream file(keyFile, std::ios::binary);
    if (!file) {
      *error = "cannot read the key file " + keyFile + ": " + std::strerror(errno);
      return false;
    }
    std::getline(file, *key);
    if (file.bad()) {
      *error = "cannot read the key file " + keyFile + ": " + std::strerror(errno);
      key->clear();
      return false;
    }
    if (!key->empty() && key->back() == '\r') key->pop_back();
    if (key->empty()) {
      *error = "the key file " + keyFile + " holds no key";
      return false;
    }
    return true;
  }
  const char* environment = std::getenv("TKB_DATA_KEY");
  if (environment != nullptr) *key = environment;
  return true;
}

}  // namespace tkbtool
