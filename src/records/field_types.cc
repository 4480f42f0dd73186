#include "records/field_types.h"

#include <cstddef>
#include <string_view>

namespace tkb {
namespace {

// clang-format off
const char* const kStringItems[] = {
    "TKB",          "ALT_TKB",          "GroupingMethodFlag", "DGVP",
    "Loopback1",    "Loopback2",        "Loopback3",          "Id",
    "Age",          "SEX",              "RenalMod",           "RenalSite",
    "RenalAccess",  "HBV",              "HCV",                "HIV",
    "MAINSPEF",     "TRETSPEF",         "FIRSTATT",           "AEPatGroup",
    "ACC_CCUF",     "BCSD",             "ACSD",               "BRSD",
    "ARSD",         "RSD",              "NSD",                "DSD",
    "LSD",          "CCL2D",            "CCL3D",              "CC_Start_Date",
    "CC_Discharge_Date", "Calc_CC_Days", "Flag",              "PCC_CCUF",
    "PerWt",        "PerWtBand",        "GestLen",            "Age_days",
    "NCC_CCUF",     "CCDate",           "DISDATE",            "EpiCount",
    "ADMISORC",     "ADMIMETH",         "CLASSPAT",           "CRITICALCAREDAYS",
    "DISDEST",      "DISMETH",          "EpiDur",             "REHABILITATIONDAYS",
    "NEOCARE",      "PBC",              "SPCDAYS",            "SpellReportFlag",
    "PDiag",        "SDiag",            "AgeType",            "AdmiType",
    "AdmiTypeNE",   "PSSCLASSPAT",      "PSSAge",             "PROCODET",
    "ReportingEpiDur", "Trimpoint",     "ExcessBeddays",      "SpellReportingEpiDur",
    "SpellTrimpoint", "SpellExcessBeddays", "EpiDurV",        "EpiDurValue",
    "SpellEpiDurValue",
};

const char* const kStringArrayItems[] = {
    "UnbundledTKB", "Procedure", "ProcedureOld", "CCAC",        "RenalBBV",
    "Treat",        "Invest",    "ACCDays",      "Diagnosis",   "DiagnosisCC",
    "EpiDurArray",  "SSC",       "SpellSSC",     "BP",
};
// clang-format on

static_assert(sizeof(kStringItems) / sizeof(kStringItems[0]) == 73, "73 single-valued items");
static_assert(sizeof(kStringArrayItems) / sizeof(kStringArrayItems[0]) == 14,
              "14 multi-valued items");

// An open-addressed table over the 87 names: the type is looked up for every rule evaluated
// and every item written, so a lookup hashes only the length and three bytes of the name and
// then compares it once. With 256 slots the table stays about a third full and most lookups,
// those of unknown names included, end at the first or second slot.
class TypeTable {
 public:
  TypeTable() {
    for (const char* name : kStringItems) Insert(name, FieldType::kString);
    for (const char* name : kStringArrayItems) Insert(name, FieldType::kStringArray);
  }

  FieldType Find(std::string_view item) const {
    for (size_t slot = Slot(item);; slot = (slot + 1) % kSlots) {
      const Entry& entry = entries_[slot];
      if (entry.type == FieldType::kNone) return FieldType::kNone;
      if (SameName(entry.name, item)) return entry.type;
    }
  }

 private:
  static constexpr size_t kSlots = 256;

  struct Entry {
    std::string_view name;
    FieldType type = FieldType::kNone;  // kNone: an empty slot
  };

  // Names are short: a loop in line beats a call to memcmp.
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  static size_t Slot(std::string_view name) {
    if (name.empty()) return 0;
    size_t hash = name.size();
    hash = hash * 131 + static_cast<unsigned char>(name.front());
    hash = hash * 131 + static_cast<unsigned char>(name.back());
    hash = hash * 131 + static_cast<unsigned char>(name[name.size() / 2]);
    return (hash ^ (hash >> 8)) % kSlots;
  }

  void Insert(std::string_view name, FieldType type) {
    size_t slot = Slot(name);
    while (entries_[slot].type != FieldType::kNone) slot = (slot + 1) % kSlots;
    entries_[slot] = Entry{name, type};
  }

  Entry entries_[kSlots];
};

// Built while the library loads, before any entry point can run.
const TypeTable kTypeTable;

}  // namespace

FieldType TypeOf(std::string_view item) { return kTypeTable.Find(item); }

const char* TypeText(FieldType type) {
  switch (type) {
    case FieldType::kString:
      return "string";
    case FieldType::kStringArray:
      return "stringarray";
    case FieldType::kNone:
      break;
  }
  return "";
}

}  // namespace tkb
