#include "testing/test_data_set.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "records/convert.h"
#include "refdata/data_key.h"
#include "refdata/reference_data_store.h"
#include "refdata/reference_tables.h"
#include "refdata/table_packer.h"

namespace tkb {
namespace {

static_assert(static_cast<size_t>(TestDataSet::kTableCount) == kReferenceTableCount,
              "one Table per reference table");

// The header lines of the two tables that have one; the loaders skip them unread.
const char kTriggerHeader[] = "Key,Item,Value,Rules,Result,Unused,GateRules,Detail";
const char kCombinationHeader[] = "Code,Rules,Result";

// The lists and trigger tables the modes look up when they initialise.
const char* const kBasicLists[] = {"Approach", "Site", "ProcHier", "MTPH",
                                   "DiagHier", "PNCO", "NCCHier",  "PCCHier"};
const char* const kBasicTriggerTables[][2] = {
    {"Core1", "ICD"},      {"Core1", "OPCS"},     {"Core3", "TKB6"},     {"Core4", "ICD"},
    {"Core4", "OPCS"},     {"Core6", "MAINSPEF"}, {"ABP1", "TKB7"},      {"USPC1", "TRETSPEF"},
    {"USPC2", "TRETSPEF"}, {"USPC3", "SPC"},      {"UNPCC", "TRETSPEF"}, {"Uassess", "OPCS"},
    {"UChem1", "OPCS"},    {"UChem2", "OPCS"},    {"UDrugs", "OPCS"},    {"URad", "OPCS"},
    {"URadiot1", "OPCS"},  {"URadiot2", "OPCS"},  {"Urehab", "OPCS"},    {"URenal", "OPCS"},
    {"PBC1", "ICD"},       {"ACC1", "ACC_CCUF"},  {"PCC1", "CCAC"},      {"PCC2", "TKB6"},
    {"NCC1", "CCAC"},      {"EM", "Combination"}, {"EM", "AEPatGroup"},  {"Renal", "RenalMod"},
};
// Fixed triggers that the steps look up by the trigger value "0" at initialisation.
const char* const kBasicFixedTriggers[] = {"Core5", "Core7"};

std::string Join(std::initializer_list<const std::string*> fields) {
  std::string line;
  bool first = true;
  for (const std::string* field : fields) {
    if (!first) line += ',';
    line += *field;
    first = false;
  }
  return line;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string DefaultTestKey() { return DefaultDataKey(); }

TestDataSet::TestDataSet() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (base.back() != '/') base += '/';
  std::string pattern = base + "tkb-data-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder under " << base;
    return;
  }
  folder_ = pattern + "/";
}

TestDataSet::~TestDataSet() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

TestDataSet::TestDataSet(TestDataSet&& other) noexcept : folder_(std::move(other.folder_)) {
  other.folder_.clear();
  for (int i = 0; i < kTableCount; ++i) {
    lines_[i] = std::move(other.lines_[i]);
    omitted_[i] = other.omitted_[i];
    raw_[i] = other.raw_[i];
    rawBytes_[i] = std::move(other.rawBytes_[i]);
  }
}

TestDataSet TestDataSet::WithModeBasics() {
  TestDataSet data;
  // "Default" comes first so that it is the file's first rule: no list, first and last 1.
  data.Rule("Default", "True", "", "", "", "", "");
  // A rule no record can satisfy (its item is no known field), guarding the filler triggers.
  data.List("Never", "-", 0);
  data.Rule("Never", "DataItemInList", "NoSuchItem", "1", "1", "", "Never");
  for (const char* list : kBasicLists) data.List(list, "-", 0);
  for (const auto& table : kBasicTriggerTables) {
    data.Trigger(table[0], table[1], "-", "Never", "-", "Default", "");
  }
  for (const char* key : kBasicFixedTriggers) {
    data.Trigger(key, "Default", "0", "Never", "-", "Default", "");
  }
  return data;
}

TestDataSet TestDataSet::WithoutModeTables() {
  TestDataSet data;
  data.Rule("Default", "True", "", "1", "1", "", "").List("Approach", "-", 0).List("Site", "-", 0);
  return data;
}

TestDataSet& TestDataSet::Line(Table table, const std::string& line) {
  lines_[table].push_back(line);
  return *this;
}

TestDataSet& TestDataSet::Validation(const std::string& list, const std::string& value) {
  return Line(kValidationLists, Join({&list, &value}));
}

TestDataSet& TestDataSet::Validation(const std::string& list,
                                     const std::vector<std::string>& values) {
  for (const std::string& value : values) Validation(list, value);
  return *this;
}

TestDataSet& TestDataSet::List(const std::string& list, const std::string& item,
                               const std::string& value) {
  return Line(kLists, Join({&list, &item, &value}));
}

TestDataSet& TestDataSet::List(const std::string& list, const std::string& item, int value) {
  return List(list, item, ToText(static_cast<int32_t>(value)));
}

TestDataSet& TestDataSet::Rule(const std::string& ruleList, const std::string& function,
                               const std::string& item, const std::string& first,
                               const std::string& last, const std::string& threshold,
                               const std::string& valueList) {
  return Line(kRuleDefs,
              Join({&ruleList, &function, &item, &first, &last, &threshold, &valueList}));
}

TestDataSet& TestDataSet::Trigger(const std::string& key1, const std::string& key2,
                                  const std::string& value, const std::string& rules,
                                  const std::string& result, const std::string& gateRules,
                                  const std::string& detail) {
  const std::string unused;
  return Line(kTriggers,
              Join({&key1, &key2, &value, &rules, &result, &unused, &gateRules, &detail}));
}

TestDataSet& TestDataSet::Combination(const std::string& code, const std::string& rules,
                                      const std::string& result) {
  return Line(kCombination, Join({&code, &rules, &result}));
}

TestDataSet& TestDataSet::Code(const std::string& category, const std::string& code,
                               const std::string& text) {
  const std::string unused;
  return Line(kCode, Join({&category, &unused, &code, &text}));
}

TestDataSet& TestDataSet::Drop(Table table, const std::string& prefix) {
  std::vector<std::string>& lines = lines_[table];
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }),
              lines.end());
  return *this;
}

TestDataSet& TestDataSet::Omit(Table table) {
  omitted_[table] = true;
  return *this;
}

TestDataSet& TestDataSet::RawFile(Table table, const std::string& bytes) {
  raw_[table] = true;
  rawBytes_[table] = bytes;
  return *this;
}

std::string TestDataSet::Write() { return Write(DefaultTestKey()); }

std::string TestDataSet::Write(const std::string& key) {
  for (int table = 0; table < kTableCount; ++table) {
    const std::string path = folder_ + TableFileName(table);
    if (omitted_[table]) {
      std::remove(path.c_str());
      continue;
    }
    std::string bytes;
    if (raw_[table]) {
      bytes = rawBytes_[table];
    } else {
      std::string plaintext;
      if (table == kTriggers) plaintext = std::string(kTriggerHeader) + "\n";
      if (table == kCombination) plaintext = std::string(kCombinationHeader) + "\n";
      for (const std::string& line : lines_[table]) plaintext += line + "\n";
      if (!EncipherTable(plaintext, key, &bytes))
        ADD_FAILURE() << "cannot encipher with an empty key";
    }
    if (!WriteFile(path, bytes)) ADD_FAILURE() << "cannot write " << path;
  }
  return folder_;
}

bool TestDataSet::LoadInto(ReferenceDataStore* store) { return store->Load(Write()).ok(); }

}  // namespace tkb
