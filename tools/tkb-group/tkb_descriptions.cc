#include "tkb_descriptions.h"

#include "preparation_check.h"
#include "refdata/data_key.h"
#include "refdata/encrypted_csv_reader.h"
#include "refdata/reference_tables.h"

namespace tkbtool {

bool ReadTkbDescriptions(const std::string& folder, const std::string& key,
                         TkbDescriptions* descriptions, std::string* error) {
  const std::string path = folder + tkb::TableFileName(tkb::kCodeTable);
  tkb::EncryptedCsvReader reader;
  if (!reader.Open(path, key.empty() ? tkb::DefaultDataKey() : key, tkb::CsvReadOptions())) {
    *error = DescribeLoadStatus(tkb::LoadStatus::OpenFailure(tkb::kCodeTable, reader.openError()),
                                folder, "");
    return false;
  }
  descriptions->clear();
  // As the plug-in reads the table: its rows end at the first one that is not of four columns.
  while (reader.NextRow() == 4) {
    if (reader.Field(0) == "TKB6") (*descriptions)[reader.Field(2)] = reader.Field(3);
  }
  if (reader.ReadFailed()) {
    *error = DescribeLoadStatus(
        tkb::LoadStatus::FileUnreadable(tkb::kCodeTable, reader.readError()), folder, "");
    return false;
  }
  return true;
}

}  // namespace tkbtool
