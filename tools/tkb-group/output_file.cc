#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "temporary_files.h"

namespace tkbtool {
namespace {

// The folder part of `path` with its final "/", or "" for a name in the current folder.
std::string FolderPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool StartsWithProc(const std::string& path) { return path.rfind("/proc/", 0) == 0; }

// True for a name the kernel gives a file already open: /dev/stdout is a link into /proc,
// /dev/fd/N and /proc/self/fd/N lie in a folder of /proc. Such a name may lead to a regular
// file (standard output sent to one), but a file renamed onto it would not reach the open file.
bool NamesOpenFile(const std::string& path) {
  char target[PATH_MAX];
  ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
  if (size > 0 && StartsWithProc(std::string(target, static_cast<size_t>(size)))) return true;
  std::string folder = FolderPrefix(path);
  char* resolved = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (resolved == nullptr) return false;
  bool inProc = StartsWithProc(std::string(resolved) + "/");
  std::free(resolved);
  return inProc;
}

// Syncs the folder so that a rename in it is on disk. A file system that cannot sync a folder
// (EINVAL) makes the rename as durable as it makes anything.
int SyncFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int problem = fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  if (close(fd) != 0 && problem == 0) problem = errno;
  return problem;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(std::string* error) {
  if (path_ == "-") {
    fd_ = STDOUT_FILENO;
    return true;
  }
  struct stat info;
  bool exists = stat(path_.c_str(), &info) == 0;
  if ((exists && !S_ISREG(info.st_mode)) || NamesOpenFile(path_)) return OpenDirect(error);
  return OpenTemporary(error);
}

bool OutputFile::OpenDirect(std::string* error) {
  // Appending keeps what others wrote to the same open file before (standard output sent to a
  // file and named again as /dev/stdout); a FIFO or device takes it as any write.
  fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) return Failed(errno, error);
  ownsFd_ = true;
  return true;
}

bool OutputFile::OpenTemporary(std::string* error) {
  // A link keeps pointing where it did: the file it leads to is the one replaced.
  target_ = path_;
  struct stat link;
  if (lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = realpath(path_.c_str(), nullptr)) {
      target_ = resolved;
      std::free(resolved);
    }
  }
  const std::string folder = FolderPrefix(target_);
  std::string pattern =
      folder + "." + target_.substr(folder.size()) + ".tmp-" + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return Failed(errno, error);
  ownsFd_ = true;
  temporary_ = name.data();
  // The registry has room for every output of a run; a name it cannot hold would only be left
  // behind by a signal.
  RegisterTemporaryFile(temporary_);
  // mkostemp makes the file private; a result gets the mode any new file would get.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd_, 0666 & ~mask) != 0) return Failed(errno, error);
  return true;
}

bool OutputFile::Write(const std::string& text, std::string* error) {
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    ssize_t written = write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      int problem = written < 0 ? errno : EIO;
      brokenPipe_ = problem == EPIPE;
      return Failed(problem, error);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool OutputFile::Finish(std::string* error) {
  if (fd_ < 0) return true;
  struct stat info;
  // A pipe or a device cannot be synced; a file can, and a late write error shows there.
  bool syncable = !temporary_.empty() || (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode));
  if (syncable && fsync(fd_) != 0) return Failed(errno, error);
  if (!ownsFd_) return true;
  int fd = fd_;
  fd_ = -1;  // closed even when close reports an error
  if (close(fd) != 0) return Failed(errno, error);
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (temporary_.empty()) return true;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return Failed(errno, error);
  UnregisterTemporaryFile(temporary_);
  temporary_.clear();
  int problem = SyncFolder(FolderPrefix(target_));
  return problem == 0 || Failed(problem, error);
}

void OutputFile::Discard() {
  if (fd_ >= 0 && ownsFd_) close(fd_);  // what it held is thrown away
  fd_ = -1;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    UnregisterTemporaryFile(temporary_);
  }
  temporary_.clear();
}

bool OutputFile::Failed(int errorNumber, std::string* error) {
  *error = "cannot write " + (path_ == "-" ? std::string("standard output") : path_) + ": " +
           std::strerror(errorNumber);
  return false;
}

}  // namespace tkbtool
