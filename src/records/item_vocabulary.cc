#include "records/item_vocabulary.h"

#include <array>

namespace tkb {
namespace {

struct ItemEntry {
  std::string_view name;
  FieldType kind;
};

#define TKB_ITEM_ENTRY(name, kind) {#name, FieldType::kind},
constexpr ItemEntry kItems[] = {TKB_ITEM_VOCABULARY(TKB_ITEM_ENTRY)};
#undef TKB_ITEM_ENTRY
static_assert(sizeof kItems / sizeof kItems[0] == kItemCount, "one entry per id");

// Names to ids: an open-addressed table of ids, a quarter full, so that a lookup (of a request's
// member name, mostly present) probes about one slot and compares one name.
constexpr size_t kSlotBits = 9;
constexpr size_t kSlots = size_t{1} << kSlotBits;
static_assert(kItemCount * 4 <= kSlots, "the name table stays a quarter full");

constexpr uint32_t HashOf(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

using NameTable = std::array<ItemId, kSlots>;

constexpr NameTable BuildNameTable() {
  NameTable table{};
  for (ItemId& slot : table) slot = ItemId::kNoItem;
  for (size_t id = 0; id < kItemCount; ++id) {
    size_t slot = HashOf(kItems[id].name) & (kSlots - 1);
    while (table[slot] != ItemId::kNoItem) slot = (slot + 1) & (kSlots - 1);
    table[slot] = static_cast<ItemId>(id);
  }
  return table;
}

constexpr NameTable kNameTable = BuildNameTable();

}  // namespace

std::string_view NameOf(ItemId id) {
  return id == ItemId::kNoItem ? std::string_view() : kItems[IndexOf(id)].name;
}

FieldType KindOf(ItemId id) {
  return id == ItemId::kNoItem ? FieldType::kNone : kItems[IndexOf(id)].kind;
}

std::vector<std::string> NamesOf(std::initializer_list<ItemId> ids) {
  std::vector<std::string> names;
  names.reserve(ids.size());
  for (ItemId id : ids) names.emplace_back(NameOf(id));
  return names;
}

ItemId FindItem(std::string_view name) {
  for (size_t slot = HashOf(name) & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
    const ItemId id = kNameTable[slot];
    if (id == ItemId::kNoItem || kItems[IndexOf(id)].name == name) return id;
  }
}

}  // namespace tkb
