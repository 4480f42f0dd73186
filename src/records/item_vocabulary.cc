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
// member name, mostly present) probes about one slot and compares one name. A lookup runs for
// every member of every request, so a name is not hashed nor compared byte by byte: its key is
// its length and three words that between them hold every byte of a name of up to
// kMaxNameLength bytes (loads that overlap rather than reach past the name), and two names are
// equal exactly when their keys are.
constexpr size_t kSlotBits = 9;
constexpr size_t kSlots = size_t{1} << kSlotBits;
static_assert(kItemCount * 4 <= kSlots, "the name table stays a quarter full");
constexpr size_t kMaxNameLength = 24;

struct NameKey {
  uint64_t head = 0;
  uint64_t middle = 0;
  uint64_t tail = 0;
  size_t length = 0;

  constexpr bool operator==(const NameKey& other) const {
    return length == other.length && head == other.head && middle == other.middle &&
           tail == other.tail;
  }
};

// Little-endian, spelt out byte by byte so that the table can be built at compile time with the
// code that reads the names; the compiler turns each into one load.
constexpr uint64_t Byte(const char* bytes, size_t index, size_t shift) {
  return uint64_t{static_cast<unsigned char>(bytes[index])} << shift;
}
constexpr uint64_t Load4(const char* b) {
  return Byte(b, 0, 0) | Byte(b, 1, 8) | Byte(b, 2, 16) | Byte(b, 3, 24);
}
constexpr uint64_t Load8(const char* b) { return Load4(b) | Load4(b + 4) << 32; }

// For a name of up to kMaxNameLength bytes.
constexpr NameKey KeyOf(std::string_view name) {
  const char* bytes = name.data();
  const size_t length = name.size();
  NameKey key;
  key.length = length;
  if (length >= 8) {
    key.head = Load8(bytes);
    key.tail = Load8(bytes + length - 8);
    if (length > 16) key.middle = Load8(bytes + 8);
  } else if (length >= 4) {
    key.head = Load4(bytes) | Load4(bytes + length - 4) << 32;
  } else if (length > 0) {
    key.head = Byte(bytes, 0, 0) | Byte(bytes, length / 2, 8) | Byte(bytes, length - 1, 16);
  }
  return key;
}

constexpr size_t SlotOf(const NameKey& key) {
  const uint64_t mixed =
      (key.head ^ (key.tail * 0xbf58476d1ce4e5b9u) ^ key.middle ^ key.length) * 0xc4ceb9fe1a85ec53u;
  return static_cast<size_t>(mixed >> (64 - kSlotBits));
}

using KeyTable = std::array<NameKey, kItemCount>;
using NameTable = std::array<ItemId, kSlots>;

constexpr KeyTable BuildKeyTable() {
  KeyTable keys{};
  for (size_t id = 0; id < kItemCount; ++id) keys[id] = KeyOf(kItems[id].name);
  return keys;
}

constexpr KeyTable kKeys = BuildKeyTable();

constexpr bool NamesFitKeys() {
  for (const ItemEntry& item : kItems) {
    if (item.name.size() > kMaxNameLength) return false;
  }
  return true;
}
static_assert(NamesFitKeys(), "every name fits a key");

constexpr NameTable BuildNameTable() {
  NameTable table{};
  for (ItemId& slot : table) slot = ItemId::kNoItem;
  for (size_t id = 0; id < kItemCount; ++id) {
    size_t slot = SlotOf(kKeys[id]);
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
  if (name.size() > kMaxNameLength) return ItemId::kNoItem;
  const NameKey key = KeyOf(name);
  for (size_t slot = SlotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
    const ItemId id = kNameTable[slot];
    if (id == ItemId::kNoItem || kKeys[IndexOf(id)] == key) return id;
  }
}

}  // namespace tkb
