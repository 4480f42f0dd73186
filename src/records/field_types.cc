#include "records/field_types.h"

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>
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

using TypeTable = boost::unordered_map<std::string_view, FieldType, boost::hash<std::string_view>>;

TypeTable BuildTable() {
  TypeTable table;
  for (const char* name : kStringItems) table.emplace(name, FieldType::kString);
  for (const char* name : kStringArrayItems) table.emplace(name, FieldType::kStringArray);
  return table;
}

// Built while the library loads, before any entry point can run.
const TypeTable kTypeTable = BuildTable();

}  // namespace

FieldType TypeOf(std::string_view item) {
  auto it = kTypeTable.find(item);
  return it == kTypeTable.end() ? FieldType::kNone : it->second;
}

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
