#include "testing/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tkb {

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (base.back() != '/') base += '/';
  std::string pattern = base + "tkb-scratch-XXXXXX";
  if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool ScratchFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  if (path_.empty()) return false;
  std::ofstream out(path_ + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace tkb
