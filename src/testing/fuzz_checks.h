// The checks a fuzz target runs on each input, shared with the ordinary tests that replay the
// inputs once found faulty (fuzz/regressions/<target>/) and with the hostile-input tests. A
// check returns "" when the library behaved and otherwise a description of the fault; it throws
// nothing and crashes only where the library does. It needs no test framework.
//
// The processor is driven through its host interface only; the caller owns it and must not use
// it from another thread during a check.
#ifndef TKBGROUP_TESTING_FUZZ_CHECKS_H_
#define TKBGROUP_TESTING_FUZZ_CHECKS_H_

#include <string>
#include <string_view>

#include "tkbgroup/plugin.h"

namespace tkb {

class ScratchFolder;

// Groups `request` (any bytes, handed over as a NUL-terminated copy, so a NUL byte ends the text)
// with `processor`, prepared by the caller, and checks the answer:
//   - it is never refused (the buffers are at least 256 bytes);
//   - cut by a small buffer it is the start of the whole answer, ended by a NUL, and the count
//     tells the size that holds it; asked again with that size it comes whole and the same;
//   - the whole answer is one JSON object;
//   - a request of the expected shape (an object with a string "Group" and an object "Spell"
//     whose "Episodes"-prefixed members are arrays of objects) gets every one of its episodes
//     back in "Episodes", in order, each with its "Id" (the last string "Id" member) when it had
//     one; any other text gets the empty object.
// The whole answer goes to *answer when `answer` is not null.
std::string CheckRequest(IProcessor& processor, std::string_view request,
                         std::string* answer = nullptr);

// The byte that separates the six plaintext tables of a reference data input.
constexpr char kTableSeparator = '\x1c';

// Splits `tables` at its first five kTableSeparator bytes into the six plaintext tables, in the
// order of the data folder's files (validation lists, lists, rule definitions, triggers,
// combinations, codes; missing ones are empty, the first line of the triggers and combinations
// is their header), enciphers each with `key` into `folder`, prepares `processor` over it
// (either result is fine) and checks the schema and one grouping request per mode.
std::string CheckReferenceData(IProcessor& processor, std::string_view tables,
                               const ScratchFolder& folder, const std::string& key);

}  // namespace tkb

#endif  // TKBGROUP_TESTING_FUZZ_CHECKS_H_
