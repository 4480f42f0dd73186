#include "refdata/load_status.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace tkb {

LoadStatus LoadStatus::FileMissing(size_t table) { return LoadStatus(kFileMissing, table); }

LoadStatus LoadStatus::OpenFailure(size_t table, int error) {
  return error == ENOENT ? FileMissing(table) : FileUnreadable(table, error);
}

LoadStatus LoadStatus::FileUnreadable(size_t table, int error) {
  LoadStatus status(kFileUnreadable, table);
  status.reason_ = FileProblem(error);
  return status;
}

LoadStatus LoadStatus::ListMissing(size_t table, uint64_t row, std::string name,
                                   std::string reason) {
  LoadStatus status(kListMissing, table);
  status.row_ = row;
  status.name_ = std::move(name);
  status.reason_ = std::move(reason);
  return status;
}

LoadStatus LoadStatus::KeyMismatch(size_t table) { return LoadStatus(kKeyMismatch, table); }

LoadStatus LoadStatus::ModeIncomplete(std::string mode, LookupMiss miss) {
  LoadStatus status(kModeIncomplete, miss.table);
  status.mode_ = std::move(mode);
  status.name_ = std::move(miss.name);
  status.item_ = std::move(miss.item);
  status.value_ = std::move(miss.value);
  return status;
}

LoadStatus LoadStatus::Internal(std::string reason) {
  LoadStatus status(kInternal);
  status.reason_ = std::move(reason);
  return status;
}

std::string LoadStatus::FileProblem(int error) {
  if (error == EISDIR) return "it is a folder";
  if (error == ENODEV) return "it is not a regular file";
  return std::strerror(error);
}

}  // namespace tkb
