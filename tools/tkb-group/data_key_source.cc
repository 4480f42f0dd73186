#include "data_key_source.h"

#include <cstdlib>
#include <fstream>

namespace tkbtool {

bool ReadDataKey(const std::string& keyFile, std::string* key, std::string* error) {
  if (!keyFile.empty()) {
    std::ifstream file(keyFile, std::ios::binary);
    if (!file) {
      *error = "cannot read the key file " + keyFile;
      return false;
    }
    std::getline(file, *key);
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
