#include "records/attributes.h"

#include <array>
#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>
#include <initializer_list>

#include "records/item_vocabulary.h"

namespace tkb {
namespace {

// An item's list by its id; an empty list is no list.
using ItemAttributes = std::array<AttributeList, kItemCount>;
using ModeAttributes =
    boost::unordered_map<std::string_view, ItemAttributes, boost::hash<std::string_view>>;

struct ItemEntry {
  ItemId item;
  AttributeList attributes;
};

ItemAttributes ByItem(std::initializer_list<ItemEntry> entries) {
  ItemAttributes table;
  for (const ItemEntry& entry : entries) table[IndexOf(entry.item)] = entry.attributes;
  return table;
}

ItemAttributes BuildGlobalAttributes() {
  return ByItem({
      {ItemId::kId, {{"persistOnCopy", "true"}}},
      {ItemId::kAge, {{"required", "true"}, {"persistOnCopy", "true"}, {"default", "25"}}},
      {ItemId::kSEX, {{"required", "true"}, {"persistOnCopy", "true"}, {"default", "1"}}},
      {ItemId::kProcedure, {{"uppercase", "true"}}},
      {ItemId::kRenalMod, {{"required", "true"}}},
      {ItemId::kRenalSite, {{"required", "true"}}},
      {ItemId::kHBV, {{"default", "UNK"}}},
      {ItemId::kHCV, {{"default", "UNK"}}},
      {ItemId::kHIV, {{"default", "UNK"}}},
      {ItemId::kMAINSPEF, {{"required", "true"}, {"default", "300"}, {"persistOnCopy", "true"}}},
      {ItemId::kTRETSPEF, {{"required", "true"}, {"default", "300"}, {"persistOnCopy", "true"}}},
      {ItemId::kFIRSTATT, {{"required", "true"}, {"default", "1"}}},
      {ItemId::kACC_CCUF, {{"required", "true"}, {"default", "01"}}},
      {ItemId::kBCSD, {{"default", "1"}}},
      {ItemId::kACSD, {{"default", "1"}}},
      {ItemId::kBRSD, {{"default", "1"}}},
      {ItemId::kARSD, {{"default", "1"}}},
      {ItemId::kRSD, {{"default", "1"}}},
      {ItemId::kNSD, {{"default", "1"}}},
      {ItemId::kDSD, {{"default", "1"}}},
      {ItemId::kLSD, {{"default", "1"}}},
      {ItemId::kCCL2D, {{"default", "1"}}},
      {ItemId::kCCL3D, {{"default", "1"}}},
      {ItemId::kCC_Start_Date, {{"default", "20180401"}}},
      {ItemId::kCC_Discharge_Date, {{"default", "20180401"}}},
      {ItemId::kPCC_CCUF, {{"required", "true"}, {"default", "04"}, {"persistOnCopy", "true"}}},
      {ItemId::kPerWt, {{"required", "true"}, {"default", "3.000"}, {"persistOnCopy", "true"}}},
      {ItemId::kGestLen, {{"required", "true"}, {"default", "40"}, {"persistOnCopy", "true"}}},
      {ItemId::kAge_days, {{"required", "true"}, {"default", "0"}, {"incrementOnCopy", "1"}}},
      {ItemId::kNCC_CCUF, {{"required", "true"}, {"default", "13"}, {"persistOnCopy", "true"}}},
      {ItemId::kCCDate,
       {{"required", "true"}, {"default", "20180401"}, {"incrementOnCopy", "1"}, {"date", "true"}}},
      {ItemId::kDISDATE,
       {{"required", "true"},
        {"default", "20180410"},
        {"persistOnCopy", "true"},
        {"date", "true"}}},
      {ItemId::kADMISORC, {{"required", "true"}, {"default", "19"}, {"persistOnCopy", "true"}}},
      {ItemId::kADMIMETH, {{"required", "true"}, {"default", "11"}, {"persistOnCopy", "true"}}},
      {ItemId::kCLASSPAT, {{"required", "true"}, {"default", "1"}, {"persistOnCopy", "true"}}},
      {ItemId::kCRITICALCAREDAYS, {{"default", "0"}}},
      {ItemId::kDiagnosis,
       {{"uppercase", "true"}, {"persistOnCopy", "true"}, {"persistOnCopyLimit", "1"}}},
      {ItemId::kDISDEST, {{"required", "true"}, {"default", "19"}, {"persistOnCopy", "true"}}},
      {ItemId::kDISMETH, {{"required", "true"}, {"default", "1"}, {"persistOnCopy", "true"}}},
      {ItemId::kEpiDur, {{"required", "true"}, {"default", "0"}, {"persistOnCopy", "true"}}},
      {ItemId::kREHABILITATIONDAYS, {{"default", "0"}}},
      {ItemId::kNEOCARE, {{"default", "8"}, {"persistOnCopy", "true"}}},
      {ItemId::kSPCDAYS, {{"default", "0"}}},
      {ItemId::kPROCODET, {{"default", "XXX"}, {"persistOnCopy", "true"}}},
  });
}

ModeAttributes BuildModeAttributes() {
  return ModeAttributes{
      {"APC", ByItem({
                  {ItemId::kId, {{"required", "true"}, {"persistOnCopy", "true"}}},
                  {ItemId::kPROCODET,
                   {{"required", "true"}, {"default", "XXX"}, {"persistOnCopy", "true"}}},
                  {ItemId::kDiagnosis,
                   {{"required", "true"},
                    {"requiredLimit", "1"},
                    {"uppercase", "true"},
                    {"persistOnCopy", "true"},
                    {"persistOnCopyLimit", "1"}}},
              })},
      {"NRD", ByItem({{ItemId::kAge, {{"required", "true"}}}})},
      {"EM", ByItem({{ItemId::kAge, {{"required", "true"}}}})},
      {"PCC", ByItem({{ItemId::kDiagnosis, {{"uppercase", "true"}}}})},
  };
}

// Built while the library loads, before any entry point can run.
const ItemAttributes kGlobalAttributes = BuildGlobalAttributes();
const ModeAttributes kModeAttributes = BuildModeAttributes();

}  // namespace

const AttributeList* AttributesOf(std::string_view mode, std::string_view item) {
  const ItemId id = FindItem(item);
  if (id == ItemId::kNoItem) return nullptr;
  auto modeIt = kModeAttributes.find(mode);
  if (modeIt != kModeAttributes.end() && !modeIt->second[IndexOf(id)].empty()) {
    return &modeIt->second[IndexOf(id)];
  }
  const AttributeList& global = kGlobalAttributes[IndexOf(id)];
  return global.empty() ? nullptr : &global;
}

}  // namespace tkb
