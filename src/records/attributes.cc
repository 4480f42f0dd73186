#include "records/attributes.h"

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

namespace tkb {
namespace {

using ItemAttributes =
    boost::unordered_map<std::string_view, AttributeList, boost::hash<std::string_view>>;
using ModeAttributes =
    boost::unordered_map<std::string_view, ItemAttributes, boost::hash<std::string_view>>;

ItemAttributes BuildGlobalAttributes() {
  return ItemAttributes{
      {"Id", {{"persistOnCopy", "true"}}},
      {"Age", {{"required", "true"}, {"persistOnCopy", "true"}, {"default", "25"}}},
      {"SEX", {{"required", "true"}, {"persistOnCopy", "true"}, {"default", "1"}}},
      {"Procedure", {{"uppercase", "true"}}},
      {"RenalMod", {{"required", "true"}}},
      {"RenalSite", {{"required", "true"}}},
      {"HBV", {{"default", "UNK"}}},
      {"HCV", {{"default", "UNK"}}},
      {"HIV", {{"default", "UNK"}}},
      {"MAINSPEF", {{"required", "true"}, {"default", "300"}, {"persistOnCopy", "true"}}},
      {"TRETSPEF", {{"required", "true"}, {"default", "300"}, {"persistOnCopy", "true"}}},
      {"FIRSTATT", {{"required", "true"}, {"default", "1"}}},
      {"ACC_CCUF", {{"required", "true"}, {"default", "01"}}},
      {"BCSD", {{"default", "1"}}},
      {"ACSD", {{"default", "1"}}},
      {"BRSD", {{"default", "1"}}},
      {"ARSD", {{"default", "1"}}},
      {"RSD", {{"default", "1"}}},
      {"NSD", {{"default", "1"}}},
      {"DSD", {{"default", "1"}}},
      {"LSD", {{"default", "1"}}},
      {"CCL2D", {{"default", "1"}}},
      {"CCL3D", {{"default", "1"}}},
      {"CC_Start_Date", {{"default", "20180401"}}},
      {"CC_Discharge_Date", {{"default", "20180401"}}},
      {"PCC_CCUF", {{"required", "true"}, {"default", "04"}, {"persistOnCopy", "true"}}},
      {"PerWt", {{"required", "true"}, {"default", "3.000"}, {"persistOnCopy", "true"}}},
      {"GestLen", {{"required", "true"}, {"default", "40"}, {"persistOnCopy", "true"}}},
      {"Age_days", {{"required", "true"}, {"default", "0"}, {"incrementOnCopy", "1"}}},
      {"NCC_CCUF", {{"required", "true"}, {"default", "13"}, {"persistOnCopy", "true"}}},
      {"CCDate",
       {{"required", "true"}, {"default", "20180401"}, {"incrementOnCopy", "1"}, {"date", "true"}}},
      {"DISDATE",
       {{"required", "true"},
        {"default", "20180410"},
        {"persistOnCopy", "true"},
        {"date", "true"}}},
      {"ADMISORC", {{"required", "true"}, {"default", "19"}, {"persistOnCopy", "true"}}},
      {"ADMIMETH", {{"required", "true"}, {"default", "11"}, {"persistOnCopy", "true"}}},
      {"CLASSPAT", {{"required", "true"}, {"default", "1"}, {"persistOnCopy", "true"}}},
      {"CRITICALCAREDAYS", {{"default", "0"}}},
      {"Diagnosis",
       {{"uppercase", "true"}, {"persistOnCopy", "true"}, {"persistOnCopyLimit", "1"}}},
      {"DISDEST", {{"required", "true"}, {"default", "19"}, {"persistOnCopy", "true"}}},
      {"DISMETH", {{"required", "true"}, {"default", "1"}, {"persistOnCopy", "true"}}},
      {"EpiDur", {{"required", "true"}, {"default", "0"}, {"persistOnCopy", "true"}}},
      {"REHABILITATIONDAYS", {{"default", "0"}}},
      {"NEOCARE", {{"default", "8"}, {"persistOnCopy", "true"}}},
      {"SPCDAYS", {{"default", "0"}}},
      {"PROCODET", {{"default", "XXX"}, {"persistOnCopy", "true"}}},
  };
}

ModeAttributes BuildModeAttributes() {
  return ModeAttributes{
      {"APC",
       {
           {"Id", {{"required", "true"}, {"persistOnCopy", "true"}}},
           {"PROCODET", {{"required", "true"}, {"default", "XXX"}, {"persistOnCopy", "true"}}},
           {"Diagnosis",
            {{"required", "true"},
             {"requiredLimit", "1"},
             {"uppercase", "true"},
             {"persistOnCopy", "true"},
             {"persistOnCopyLimit", "1"}}},
       }},
      {"NRD", {{"Age", {{"required", "true"}}}}},
      {"EM", {{"Age", {{"required", "true"}}}}},
      {"PCC", {{"Diagnosis", {{"uppercase", "true"}}}}},
  };
}

// Built while the library loads, before any entry point can run.
const ItemAttributes kGlobalAttributes = BuildGlobalAttributes();
const ModeAttributes kModeAttributes = BuildModeAttributes();

}  // namespace

const AttributeList* AttributesOf(std::string_view mode, std::string_view item) {
  auto modeIt = kModeAttributes.find(mode);
  if (modeIt != kModeAttributes.end()) {
    auto itemIt = modeIt->second.find(item);
    if (itemIt != modeIt->second.end()) return &itemIt->second;
  }
  auto it = kGlobalAttributes.find(item);
  return it == kGlobalAttributes.end() ? nullptr : &it->second;
}

}  // namespace tkb
