#include "refdata/reference_tables.h"

namespace tkb {
namespace {

const char* const kNames[kReferenceTableCount] = {
    "ValidationLists", "Lists", "RuleDefs", "TriggerAndRulesToTkb", "Combination", "Code",
};

}  // namespace

const char* ReferenceTableName(size_t table) { return kNames[table]; }

std::string TableFileName(size_t table) { return PlaintextTableFileName(table) + ".enc"; }

std::string PlaintextTableFileName(size_t table) { return std::string(kNames[table]) + ".csv"; }

bool TableHasHeaderLine(size_t table) {
  return table == kTriggersTable || table == kCombinationTable;
}

}  // namespace tkb
