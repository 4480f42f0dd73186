#include "preparation_check.h"

#include <unistd.h>

#include <memory>

#include "plugin/processor.h"

namespace tkbtool {
namespace {

using tkb::LoadStatus;

// True when `folder` holds the plaintext form of a table, as a source folder of tkb-pack does.
bool HoldsPlaintextTables(const std::string& folder) {
  for (size_t table = 0; table < tkb::kReferenceTableCount; ++table) {
    if (access((folder + tkb::PlaintextTableFileName(table)).c_str(), F_OK) == 0) return true;
  }
  return false;
}

// What a missing list or rule list is looked up in: the lists for a rule, the rules otherwise.
std::string MissingListText(const LoadStatus& status) {
  const bool list = status.table() == tkb::kRuleDefsTable;
  return "row " + std::to_string(status.row()) + " of " + tkb::TableFileName(status.table()) +
         " names the " + (list ? "list" : "rule list") + " \"" + status.name() + "\", which " +
         tkb::TableFileName(list ? tkb::kListsTable : tkb::kRuleDefsTable) + " does not hold (" +
         status.reason() + ")";
}

// What a mode that did not initialise needed and did not find (status.table() names a table).
std::string NeededText(const LoadStatus& status) {
  const char* const kinds[tkb::kReferenceTableCount] = {"validation list", "list", "rule list",
                                                        "trigger table",   "",     ""};
  std::string what = std::string("the ") + kinds[status.table()] + " \"" + status.name() + "\"";
  if (status.table() == tkb::kTriggersTable) what += ", \"" + status.item() + "\"";
  if (!status.value().empty()) what = "the trigger value \"" + status.value() + "\" of " + what;
  return what + " in " + tkb::TableFileName(status.table());
}

}  // namespace

std::string DescribeLoadStatus(const LoadStatus& status, const std::string& folder,
                               const std::string& givePacked) {
  const std::string file =
      status.table() < tkb::kReferenceTableCount ? folder + tkb::TableFileName(status.table()) : "";
  const std::string failed = "the reference data in " + folder + " did not prepare: ";
  switch (status.fault()) {
    case LoadStatus::kOk:
      return "";
    case LoadStatus::kNoFolder:
      return "no reference data folder was given";
    case LoadStatus::kFileMissing:
      if (status.table() == 0 && HoldsPlaintextTables(folder)) {
        return folder +
               " holds plaintext reference tables, not the enciphered ones the plug-in reads: "
               "pack them with `tkb-pack build " +
               folder + " PACKED/` and give " + givePacked;
      }
      return "the reference data file " + file +
             " is missing; give a folder with all six tables, as tkb-pack build writes it";
    case LoadStatus::kFileUnreadable:
      return "the reference data file " + file + " cannot be read: " + status.reason();
    case LoadStatus::kListMissing:
      return failed + MissingListText(status);
    case LoadStatus::kKeyMismatch:
      return failed + "the data key does not fit the data (" + file +
             " does not decipher to text with it); give the key the data was packed with";
    case LoadStatus::kModeIncomplete:
      if (status.table() >= tkb::kReferenceTableCount) {
        return failed + "the " + status.mode() + " grouping mode did not initialise";
      }
      return failed + "the " + status.mode() + " grouping mode needs " + NeededText(status) +
             ", which the data lacks";
    case LoadStatus::kInternal:
      break;
  }
  return failed + status.reason();
}

std::string PreparationProblem(const std::string& folder, const std::string& key,
                               const std::string& givePacked) {
  // A processor of its own, apart from the plug-in's: it holds a whole data set only while
  // the reason is found.
  auto processor = std::make_unique<tkb::Processor>();
  if (!key.empty()) processor->SetDataKey(key.c_str());
  if (processor->Prepare(folder.c_str())) return "";
  return DescribeLoadStatus(processor->preparation(), folder, givePacked);
}

}  // namespace tkbtool
