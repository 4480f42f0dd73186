// LoadStatus is what became of preparing the reference data: loading the six tables into the
// store and initialising the modes over them. It is ok, or it holds the first fault met, with the
// table it is in, the row of that table and the reason, so that a host can say exactly what is
// wrong with a data folder (the exported CS_Prepare answers only true or false).
//
// A plain value, copied freely.
#ifndef TKBGROUP_REFDATA_LOAD_STATUS_H_
#define TKBGROUP_REFDATA_LOAD_STATUS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "refdata/reference_tables.h"

namespace tkb {

// A lookup of the store that found nothing: the table looked in (kReferenceTableCount for none)
// and the name looked for, as the data names it; for a trigger table, its first key and its
// trigger item, and the trigger value when the table is there but lacks only that value.
struct LookupMiss {
  size_t table = kReferenceTableCount;
  std::string name;
  std::string item;
  std::string value;
};

class LoadStatus {
 public:
  enum Fault {
    kOk,
    kNoFolder,        // no data folder was given
    kFileMissing,     // table(): its file does not exist
    kFileUnreadable,  // table(): its file cannot be opened or read; reason() says why
    kListMissing,     // table(), row(): names the list or rule list name(), which the data lacks;
                      // reason() is the store's message
    kKeyMismatch,     // table(): it does not decipher to text with the data key
    kModeIncomplete,  // the mode mode() did not find in the tables what it needs; table(),
                      // name(), item() and value() are the first lookup it needed and did not
                      // find, in the order it binds its steps (table() none when it found all)
    kInternal,        // preparation failed inside the library; reason() says how
  };

  // Ok.
  LoadStatus() = default;

  static LoadStatus NoFolder() { return LoadStatus(kNoFolder); }
  static LoadStatus FileMissing(size_t table);
  // The fault of a table file that did not open, from EncryptedCsvReader::openError.
  static LoadStatus OpenFailure(size_t table, int error);
  // `error` is the errno value of the failure; see FileProblem.
  static LoadStatus FileUnreadable(size_t table, int error);
  static LoadStatus ListMissing(size_t table, uint64_t row, std::string name, std::string reason);
  static LoadStatus KeyMismatch(size_t table);
  static LoadStatus ModeIncomplete(std::string mode, LookupMiss miss);
  static LoadStatus Internal(std::string reason);

  bool ok() const { return fault_ == kOk; }
  Fault fault() const { return fault_; }
  // The table of the fault (a ReferenceTable), or kReferenceTableCount when it is in none.
  size_t table() const { return table_; }
  // The 1-based row of the table where the fault is (its header line counted), or 0.
  uint64_t row() const { return row_; }
  const std::string& name() const { return name_; }
  // The trigger item of a trigger table named by name().
  const std::string& item() const { return item_; }
  // The trigger value a mode binds to, when the trigger table named by name() and item() is
  // there but lacks it; else empty.
  const std::string& value() const { return value_; }
  const std::string& mode() const { return mode_; }
  const std::string& reason() const { return reason_; }

  // The words for an errno value of a table file that does not open: EISDIR "it is a folder",
  // ENODEV "it is not a regular file", else the system's text.
  static std::string FileProblem(int error);

 private:
  explicit LoadStatus(Fault fault, size_t table = kReferenceTableCount)
      : fault_(fault), table_(table) {}

  Fault fault_ = kOk;
  size_t table_ = kReferenceTableCount;
  uint64_t row_ = 0;
  std::string name_;
  std::string item_;
  std::string value_;
  std::string mode_;
  std::string reason_;
};

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_LOAD_STATUS_H_
