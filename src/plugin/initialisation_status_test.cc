// What preparation says when a mode does not initialise: the first lookup the mode needed and did
// not find, in the order it binds its steps, never one it could do without.
#include <gtest/gtest.h>

#include <string>

#include "plugin/processor.h"
#include "refdata/load_status.h"
#include "testing/test_data_set.h"

namespace tkb {
namespace {

// A filler trigger row like those of the basics, which never matches.
void AddTrigger(TestDataSet* data, const char* key, const char* item, const char* value) {
  data->Trigger(key, item, value, "Never", "-", "Default", "");
}

TEST(InitialisationStatusTest, NamesTheFirstRequiredLookupThatFoundNothing) {
  const struct {
    const char* name;
    void (*spoil)(TestDataSet*);
    LoadStatus::Fault fault;
    const char* mode;
    size_t table;
    const char* lacks;  // name()
    const char* item;
    const char* value;
  } cases[] = {
      // clang-format off
      {"prepares", [](TestDataSet*) {}, LoadStatus::kOk, "", kReferenceTableCount, "", "", ""},
      {"a unit function table", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "ACC1,"); }, LoadStatus::kModeIncomplete, "ACC", kTriggersTable, "ACC1", "ACC_CCUF", ""},
      {"the burns refinements", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "Core3,TKB6,"); }, LoadStatus::kModeIncomplete, "APC", kTriggersTable, "Core3", "TKB6", ""},
      {"the trauma hierarchy", [](TestDataSet* d) { d->Drop(TestDataSet::kLists, "MTPH,"); }, LoadStatus::kModeIncomplete, "APC", kListsTable, "MTPH", "", ""},
      {"two lists of one step, the first named", [](TestDataSet* d) { d->Drop(TestDataSet::kLists, "PNCO,").Drop(TestDataSet::kLists, "DiagHier,"); }, LoadStatus::kModeIncomplete, "APC", kListsTable, "DiagHier", "", ""},
      {"a fixed trigger value", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "Core7,"); AddTrigger(d, "Core7", "Default", "1"); }, LoadStatus::kModeIncomplete, "APC", kTriggersTable, "Core7", "Default", "0"},
      {"no treatment check, then a fixed trigger value", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "UNPCC,").Drop(TestDataSet::kTriggers, "Core7,"); AddTrigger(d, "Core7", "Default", "1"); }, LoadStatus::kModeIncomplete, "APC", kTriggersTable, "Core7", "Default", "0"},
      {"a treatment key without its item", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "UNPCC,"); AddTrigger(d, "UNPCC", "OPCS", "-"); }, LoadStatus::kModeIncomplete, "APC", kTriggersTable, "UNPCC", "TRETSPEF", ""},
      {"a patient group table", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "EM,AEPatGroup,"); }, LoadStatus::kModeIncomplete, "EM", kTriggersTable, "EM", "AEPatGroup", ""},
      {"the consultations' specialty table", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "USPC2,"); }, LoadStatus::kModeIncomplete, "NAC", kTriggersTable, "USPC2", "TRETSPEF", ""},
      {"a neonatal hierarchy", [](TestDataSet* d) { d->Drop(TestDataSet::kLists, "NCCHier,"); }, LoadStatus::kModeIncomplete, "NCC", kListsTable, "NCCHier", "", ""},
      {"a modality table", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "Renal,"); }, LoadStatus::kModeIncomplete, "NRD", kTriggersTable, "Renal", "RenalMod", ""},
      {"a paediatric refinement table", [](TestDataSet* d) { d->Drop(TestDataSet::kTriggers, "PCC2,"); }, LoadStatus::kModeIncomplete, "PCC", kTriggersTable, "PCC2", "TKB6", ""},
      {"a rule list the triggers name", [](TestDataSet* d) { d->Drop(TestDataSet::kRuleDefs, "Never,"); }, LoadStatus::kListMissing, "", kTriggersTable, "Never", "", ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDataSet data = TestDataSet::WithModeBasics();
    c.spoil(&data);
    Processor processor;
    EXPECT_EQ(processor.Prepare(data.Write().c_str()), c.fault == LoadStatus::kOk);
    const LoadStatus& status = processor.preparation();
    EXPECT_EQ(status.fault(), c.fault);
    EXPECT_EQ(status.mode(), c.mode);
    EXPECT_EQ(status.table(), c.table);
    EXPECT_EQ(status.name(), c.lacks);
    EXPECT_EQ(status.item(), c.item);
    EXPECT_EQ(status.value(), c.value);
  }
}

}  // namespace
}  // namespace tkb
