#include "item_labels.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tkbtool {
namespace {

struct ItemLabelEntry {
  const char* item;
  const char* label;
};

// Sorted by item name as strcmp orders it (capitals before small letters), because ItemLabel
// searches it by halves. Labels name only what the plug-in does with an item; where its codes
// carry no stated meaning (PBC, BP, SSC) the label keeps the abbreviation.
constexpr ItemLabelEntry kItemLabels[] = {
    {"ACC_CCUF", "Adult critical care unit function"},
    {"ACSD", "Advanced cardiovascular support days"},
    {"ADMIMETH", "Admission method"},
    {"ADMISORC", "Admission source"},
    {"AEPatGroup", "A&E patient group"},
    {"ALT_TKB", "Alternative TKB code (by main specialty)"},
    {"ARSD", "Advanced respiratory support days"},
    {"Age", "Age (years)"},
    {"Age_days", "Age (days)"},
    {"BCSD", "Basic cardiovascular support days"},
    {"BP", "BP codes"},
    {"BRSD", "Basic respiratory support days"},
    {"CCAC", "Critical care activity codes"},
    {"CCDate", "Critical care date"},
    {"CCL2D", "Critical care level 2 days"},
    {"CCL3D", "Critical care level 3 days"},
    {"CC_Discharge_Date", "Critical care discharge date"},
    {"CC_Start_Date", "Critical care start date"},
    {"CLASSPAT", "Patient classification"},
    {"CRITICALCAREDAYS", "Critical care days"},
    {"Calc_CC_Days", "Calculated critical care days"},
    {"DGVP", "Dominant procedure"},
    {"DISDATE", "Discharge date"},
    {"DISDEST", "Discharge destination"},
    {"DISMETH", "Discharge method"},
    {"DSD", "Dermatological support days"},
    {"Diagnosis", "Diagnoses (primary first)"},
    {"EpiCount", "Number of episodes"},
    {"EpiDur", "Episode duration (days)"},
    {"Errors", "Errors"},
    {"FIRSTATT", "First attendance"},
    {"Flag", "Data quality flag"},
    {"GestLen", "Gestation length (weeks)"},
    {"GroupingMethodFlag", "Grouping method flag"},
    {"HBV", "Hepatitis B (HBV) status"},
    {"HCV", "Hepatitis C (HCV) status"},
    {"HIV", "HIV status"},
    {"Id", "Identifier"},
    {"Invest", "Investigations"},
    {"LSD", "Liver support days"},
    {"MAINSPEF", "Main specialty"},
    {"NCC_CCUF", "Neonatal critical care unit function"},
    {"NEOCARE", "Neonatal level of care"},
    {"NSD", "Neurological support days"},
    {"PBC", "PBC code"},
    {"PCC_CCUF", "Paediatric critical care unit function"},
    {"PDiag", "Primary diagnosis"},
    {"PROCODET", "Provider code"},
    {"PerWt", "Weight (kg)"},
    {"Procedure", "Procedures"},
    {"REHABILITATIONDAYS", "Rehabilitation days"},
    {"RSD", "Renal support days"},
    {"RenalAccess", "Renal access"},
    {"RenalMod", "Renal modality"},
    {"RenalSite", "Renal site"},
    {"SDiag", "Secondary diagnosis"},
    {"SEX", "Sex"},
    {"SPCDAYS", "Palliative care (SPC) days"},
    {"SSC", "SSC codes"},
    {"SpellReportFlag", "Spell reporting episode flag"},
    {"SpellSSC", "Spell SSC codes"},
    {"TKB", "TKB code"},
    {"TRETSPEF", "Treatment specialty"},
    {"Treat", "Treatments"},
    {"UnbundledTKB", "Unbundled TKB codes"},
};

}  // namespace

const char* ItemLabel(const std::string& item) {
  const ItemLabelEntry* end = std::end(kItemLabels);
  const ItemLabelEntry* found = std::lower_bound(std::begin(kItemLabels), end, item.c_str(),
                                                 [](const ItemLabelEntry& entry, const char* name) {
                                                   return std::strcmp(entry.item, name) < 0;
                                                 });
  // The search sees the name only up to an embedded NUL; the match is confirmed on all of it.
  if (found == end || item != found->item) return nullptr;
  return found->label;
}

const std::vector<std::pair<const char*, const char*>>& ItemLabels() {
  // Never destroyed, so that a host may list the table while it exits.
  static const auto* const labels = [] {
    auto* pairs = new std::vector<std::pair<const char*, const char*>>();
    for (const ItemLabelEntry& entry : kItemLabels) pairs->emplace_back(entry.item, entry.label);
    return pairs;
  }();
  return *labels;
}

}  // namespace tkbtool
