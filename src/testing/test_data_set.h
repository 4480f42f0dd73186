// TestDataSet builds a reference data set for a test from plaintext rows, enciphers it with the
// project's own pack code into a fresh temporary folder, and loads it the way preparation does,
// so the real loading path runs. The folder is removed when the object is destroyed.
//
// Rows are given as the plaintext lines of each table (without line ends); the helpers below
// write the common row shapes. The two tables whose first line is a header (triggers and
// combinations) get one automatically.
//
// Typical use:
//   TestDataSet data = TestDataSet::WithModeBasics();
//   data.List("ProcHier", "K401", 5).Rule("R1", "DataItemInList", "Diagnosis", "1", "1", "",
//   "L1").Trigger("Core1", "ICD", "J189", "R1", "DZ11A", "Default", "");
//   ASSERT_TRUE(data.Prepare());   // CS_Prepare over the folder (plugin tests)
//   or: ReferenceDataStore store; ASSERT_TRUE(data.LoadInto(&store));
#ifndef TKBGROUP_TESTING_TEST_DATA_SET_H_
#define TKBGROUP_TESTING_TEST_DATA_SET_H_

#include <string>
#include <vector>

namespace tkb {

class ReferenceDataStore;

class TestDataSet {
 public:
  enum Table { kValidationLists, kLists, kRuleDefs, kTriggers, kCombination, kCode, kTableCount };

  TestDataSet();
  ~TestDataSet();
  TestDataSet(TestDataSet&& other) noexcept;
  TestDataSet(const TestDataSet&) = delete;
  TestDataSet& operator=(const TestDataSet&) = delete;

  // A data set holding every list and trigger table name that some mode looks up at
  // initialisation, the rule lists "Default" (one "True" rule, the file's first rule) and
  // "Never" (one rule no record satisfies). A list or trigger table exists only with a row, so
  // each list holds the item "-" (value 0) and each trigger table one entry for the trigger
  // value "-" ("0" for the fixed triggers of "Core5" and "Core7"): result "-", gate "Default",
  // rules "Never", so it never matches. "Approach" and "Site" hold only "-". Tests add their own
  // rows on top; a rule row that leaves its list column empty inherits "Never"'s list.
  static TestDataSet WithModeBasics();

  // Only what every mode's initialisation reads first: the rule list "Default" (one "True" rule)
  // and the lists "Approach" and "Site". Every mode fails part-way through its initialisation
  // over it, for want of its own tables.
  static TestDataSet WithoutModeTables();

  // One plaintext line appended to a table.
  TestDataSet& Line(Table table, const std::string& line);

  // Typed row helpers; each writes one line of its table, fields joined by ",".
  TestDataSet& Validation(const std::string& list, const std::string& value);
  TestDataSet& Validation(const std::string& list, const std::vector<std::string>& values);
  TestDataSet& List(const std::string& list, const std::string& item, const std::string& value);
  TestDataSet& List(const std::string& list, const std::string& item, int value);
  TestDataSet& Rule(const std::string& ruleList, const std::string& function,
                    const std::string& item, const std::string& first, const std::string& last,
                    const std::string& threshold, const std::string& valueList);
  TestDataSet& Trigger(const std::string& key1, const std::string& key2, const std::string& value,
                       const std::string& rules, const std::string& result,
                       const std::string& gateRules, const std::string& detail);
  TestDataSet& Combination(const std::string& code, const std::string& rules,
                           const std::string& result);
  TestDataSet& Code(const std::string& category, const std::string& code, const std::string& text);

  // Removes every line so far of a table that starts with `prefix` ("Core3,TKB6," takes a
  // trigger table of the basics away), so that a data set can lack one thing.
  TestDataSet& Drop(Table table, const std::string& prefix);
  // Leaves a table's file out of the folder (to test a missing file).
  TestDataSet& Omit(Table table);
  // Replaces a table's file with these exact bytes (already enciphered or not).
  TestDataSet& RawFile(Table table, const std::string& bytes);

  // Enciphers every table with `key` (default: the build's default key) into the folder and
  // returns the folder path, ending with '/'.
  std::string Write();
  std::string Write(const std::string& key);
  const std::string& folder() const { return folder_; }

  // Write() and then store->Load(folder); whether it loaded.
  bool LoadInto(ReferenceDataStore* store);

  // Write() and then CS_Prepare(folder). Defined in plugin_client.cc (tests that link the
  // plug-in only).
  bool Prepare();

 private:
  std::string folder_;
  std::vector<std::string> lines_[kTableCount];
  bool omitted_[kTableCount] = {};
  bool raw_[kTableCount] = {};
  std::string rawBytes_[kTableCount];
};

// The build's default data key (the pack tool's and the library's default).
std::string DefaultTestKey();

}  // namespace tkb

#endif  // TKBGROUP_TESTING_TEST_DATA_SET_H_
