// The item vocabulary: the one catalogue of every item name the library knows, each with a small
// integer id (ItemId) and its kind. Data items hold one text or a list of texts and may reach a
// response (they make up the field type table, see field_types.h); working items are the
// intermediate results the grouping steps pass each other, never written out.
//
// Code names an item by its constant (ItemId::kDiagnosis), so a misspelt name does not compile;
// texts from outside (a request's member names, a rule's item, an extra item list) are resolved
// once with FindItem. Names outside the catalogue have no id; records keep them by name.
//
// The catalogue is fixed at compile time, so any number of readers may use it at any time.
#ifndef TKBGROUP_RECORDS_ITEM_VOCABULARY_H_
#define TKBGROUP_RECORDS_ITEM_VOCABULARY_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tkb {

enum class FieldType : int { kNone = 0, kString = 1, kStringArray = 2 };

// X(constant, kind): the data items in the order of the field type table, then the working
// items (kind kNone). The constant is the item's name, so ItemId::k<name> reads as the item.
// clang-format off
#define TKB_ITEM_VOCABULARY(X) \
  X(TKB, kString) X(ALT_TKB, kString) X(GroupingMethodFlag, kString) X(DGVP, kString) \
  X(Loopback1, kString) X(Loopback2, kString) X(Loopback3, kString) X(Id, kString) \
  X(Age, kString) X(SEX, kString) X(RenalMod, kString) X(RenalSite, kString) \
  X(RenalAccess, kString) X(HBV, kString) X(HCV, kString) X(HIV, kString) \
  X(MAINSPEF, kString) X(TRETSPEF, kString) X(FIRSTATT, kString) X(AEPatGroup, kString) \
  X(ACC_CCUF, kString) X(BCSD, kString) X(ACSD, kString) X(BRSD, kString) \
  X(ARSD, kString) X(RSD, kString) X(NSD, kString) X(DSD, kString) \
  X(LSD, kString) X(CCL2D, kString) X(CCL3D, kString) X(CC_Start_Date, kString) \
  X(CC_Discharge_Date, kString) X(Calc_CC_Days, kString) X(Flag, kString) X(PCC_CCUF, kString) \
  X(PerWt, kString) X(PerWtBand, kString) X(GestLen, kString) X(Age_days, kString) \
  X(NCC_CCUF, kString) X(CCDate, kString) X(DISDATE, kString) X(EpiCount, kString) \
  X(ADMISORC, kString) X(ADMIMETH, kString) X(CLASSPAT, kString) X(CRITICALCAREDAYS, kString) \
  X(DISDEST, kString) X(DISMETH, kString) X(EpiDur, kString) X(REHABILITATIONDAYS, kString) \
  X(NEOCARE, kString) X(PBC, kString) X(SPCDAYS, kString) X(SpellReportFlag, kString) \
  X(PDiag, kString) X(SDiag, kString) X(AgeType, kString) X(AdmiType, kString) \
  X(AdmiTypeNE, kString) X(PSSCLASSPAT, kString) X(PSSAge, kString) X(PROCODET, kString) \
  X(ReportingEpiDur, kString) X(Trimpoint, kString) X(ExcessBeddays, kString) \
  X(SpellReportingEpiDur, kString) X(SpellTrimpoint, kString) X(SpellExcessBeddays, kString) \
  X(EpiDurV, kString) X(EpiDurValue, kString) X(SpellEpiDurValue, kString) \
  \
  X(UnbundledTKB, kStringArray) X(Procedure, kStringArray) X(ProcedureOld, kStringArray) \
  X(CCAC, kStringArray) X(RenalBBV, kStringArray) X(Treat, kStringArray) \
  X(Invest, kStringArray) X(ACCDays, kStringArray) X(Diagnosis, kStringArray) \
  X(DiagnosisCC, kStringArray) X(EpiDurArray, kStringArray) X(SSC, kStringArray) \
  X(SpellSSC, kStringArray) X(BP, kStringArray) \
  \
  X(GateTriggerField, kNone) X(GateTriggerPos, kNone) X(DiagTKB, kNone) X(ProcTKB, kNone) \
  X(TraumaTKB, kNone) X(BurnTKB, kNone) X(ExceptTKB, kNone) X(TKB_ERROR, kNone) \
  X(DomCC, kNone) X(DomTraumaProcedure, kNone)
// clang-format on

#define TKB_ITEM_CONSTANT(name, kind) k##name,
enum class ItemId : uint16_t { TKB_ITEM_VOCABULARY(TKB_ITEM_CONSTANT) kNoItem };
#undef TKB_ITEM_CONSTANT

// The number of items with an id; ids run from 0 to kItemCount - 1.
constexpr size_t kItemCount = static_cast<size_t>(ItemId::kNoItem);

constexpr size_t IndexOf(ItemId id) { return static_cast<size_t>(id); }

// The name of `id`; "" for kNoItem.
std::string_view NameOf(ItemId id);

// The kind of `id`: kNone for a working item and for kNoItem.
FieldType KindOf(ItemId id);

// The names of `ids`, in order: field lists written by id.
std::vector<std::string> NamesOf(std::initializer_list<ItemId> ids);

// The id of the item called `name` (compared exactly), or ItemId::kNoItem.
ItemId FindItem(std::string_view name);

}  // namespace tkb

#endif  // TKBGROUP_RECORDS_ITEM_VOCABULARY_H_
