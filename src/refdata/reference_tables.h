// The six tables of a reference data set, in the order they load: a later table names lists and
// rule lists of the earlier ones. A table NAME is the plaintext file NAME.csv (what tkb-pack
// reads and tkb-synth writes) and the enciphered file NAME.csv.enc (what the library reads).
// Every piece of the project that names a table file takes the name from here.
#ifndef TKBGROUP_REFDATA_REFERENCE_TABLES_H_
#define TKBGROUP_REFDATA_REFERENCE_TABLES_H_

#include <cstddef>
#include <string>

namespace tkb {

enum ReferenceTable : size_t {
  kValidationListsTable,
  kListsTable,
  kRuleDefsTable,
  kTriggersTable,
  kCombinationTable,
  kCodeTable,
  kReferenceTableCount,
};

// The table's name, as its files are named. `table` < kReferenceTableCount.
const char* ReferenceTableName(size_t table);
// "NAME.csv.enc": the file the library reads.
std::string TableFileName(size_t table);
// "NAME.csv": the plaintext file tkb-pack enciphers.
std::string PlaintextTableFileName(size_t table);
// Whether the table's first line is a header that the loader skips unread (the trigger and the
// combination tables).
bool TableHasHeaderLine(size_t table);

}  // namespace tkb

#endif  // TKBGROUP_REFDATA_REFERENCE_TABLES_H_
