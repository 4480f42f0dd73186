#include "spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tkbtool {
namespace {

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// A file descriptor of a new file without a name in `folder`, or -1 with errno set. Where the
// file system cannot make one (O_TMPFILE is not universal), a named one is made and its name
// removed at once.
int OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = folder + "/tkb-serve-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.data());
  return named;
}

}  // namespace

SpoolFile::~SpoolFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool SpoolFile::Fail(const char* what) {
  error_ = std::string(what) + " a temporary file: " + std::strerror(errno);
  return false;
}

bool SpoolFile::Open(std::string* error) {
  const std::string folder = TemporaryFolder();
  int fd = OpenUnnamed(folder);
  if (fd >= 0) {
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) ::close(fd);
  }
  if (file_ == nullptr) {
    *error = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool SpoolFile::Append(const char* data, size_t size) {
  if (size == 0) return true;
  if (std::fwrite(data, 1, size, file_) != size) return Fail("cannot write");
  size_ += size;
  return true;
}

bool SpoolFile::Rewind() {
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return Fail("cannot write");
  return true;
}

bool SpoolFile::Read(size_t size, std::string* bytes) {
  bytes->resize(size);
  size_t got = std::fread(&(*bytes)[0], 1, size, file_);
  bytes->resize(got);
  if (std::ferror(file_)) return Fail("cannot read");
  return got > 0;
}

}  // namespace tkbtool
