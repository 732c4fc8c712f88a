#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

// The stored configuration: the NodeTable of 80 slots inside the 6378-byte ProjectImage, and the
// 6144-byte ScriptImage. This is the one definition of the layout: the tool edits and saves the
// image through it, the plugin reads the records and texts through it when it projects the
// configuration, and etshost decodes it for `show image`. Every offset below is pinned by a
// static_assert, because a drift would corrupt the projection without any other sign.

namespace stored {

inline constexpr int kSlotCount = 80;
inline constexpr int kDeviceSlots = 64;  // slots 0..63: DALI short addresses 0..63
inline constexpr int kGroupSlots = 16;   // slots 64..79: DALI groups 0..15
inline constexpr uint8_t kEmptyAddress = 0xFF;
inline constexpr uint8_t kKindDevice = 0;
inline constexpr uint8_t kKindGroup = 1;

inline constexpr std::size_t kRecordSize = 73;
inline constexpr std::size_t kTableSize = kRecordSize * kSlotCount;  // 5840
inline constexpr std::size_t kImageSize = 6378;
inline constexpr std::size_t kScriptSize = 6144;

// A slot number that is always 0..79. The searches that can find nothing return
// std::optional<Slot>, so "no slot" can never be used to index the table.
class Slot {
 public:
  constexpr Slot() = default;  // slot 0

  static constexpr std::optional<Slot> fromIndex(int index) {
    if (index < 0 || index >= kSlotCount) return std::nullopt;
    return Slot(static_cast<uint8_t>(index));
  }
  // The slot of DALI short address 0..63.
  static constexpr std::optional<Slot> device(int address) {
    if (address < 0 || address >= kDeviceSlots) return std::nullopt;
    return Slot(static_cast<uint8_t>(address));
  }
  // The slot of DALI group 0..15.
  static constexpr std::optional<Slot> group(int group) {
    if (group < 0 || group >= kGroupSlots) return std::nullopt;
    return Slot(static_cast<uint8_t>(kDeviceSlots + group));
  }
  // A slot known when the program is written.
  template <int N>
  static constexpr Slot at() {
    static_assert(N >= 0 && N < kSlotCount, "slot out of range");
    return Slot(static_cast<uint8_t>(N));
  }
  // Every slot in table order, for loops.
  static constexpr std::array<Slot, kSlotCount> all() {
    std::array<Slot, kSlotCount> slots{};
    for (int i = 0; i < kSlotCount; ++i) slots[i] = Slot(static_cast<uint8_t>(i));
    return slots;
  }

  constexpr int index() const { return index_; }
  constexpr bool isDevice() const { return index_ < kDeviceSlots; }
  constexpr bool isGroup() const { return index_ >= kDeviceSlots; }
  // The `Address` a record carries while it is in use in this slot: the short address or the
  // group number.
  constexpr uint8_t address() const {
    return isDevice() ? index_ : static_cast<uint8_t>(index_ - kDeviceSlots);
  }

  friend constexpr bool operator==(Slot, Slot) = default;

 private:
  explicit constexpr Slot(uint8_t index) : index_(index) {}
  uint8_t index_ = 0;
};

// One slot of the table: 73 unsigned bytes, no padding.
struct NodeRecord {
  uint8_t Address;           // 0: short address / group number, 0xFF = empty
  uint8_t Kind;              // 1: 0 device, 1 group, 0xFF removed empty group
  uint8_t Reserved2[11];     // 2..12: stored as found; slot 0 byte 2 is FullRebuild
  uint8_t SearchMark;        // 13
  uint8_t DeviceType;        // 14
  uint8_t SceneLevel[16];    // 15..30
  uint8_t PowerOnLevel;      // 31: parameter block 31..46 starts here
  uint8_t SwitchOnNewValue;  // 32
  uint8_t OnFadeTimes;       // 33: low nibble switch-on time, high nibble fade time
  uint8_t SwitchOffTime;     // 34
  uint8_t Reserved35[12];    // 35..46: tail of the parameter block
  uint8_t GroupMember[16];   // 47..62
  uint8_t Reserved63[5];     // 63..67
  uint8_t Changed;           // 68
  uint8_t Reserved69[2];     // 69..70
  uint8_t Reserved71;        // 71: slot 0 holds FeedbackCyclic here
  uint8_t TreePosition;      // 72
};

// What the tool writes into Changed (byte 68). The tool clears the byte in every slot after each
// load, so in a stored image it tells what the session that stored the image did to the slot;
// neither program reads it for anything else, and no other byte of the record changes meaning.
inline constexpr uint8_t kChangedEdited = 1;    // deleted, added or retyped
inline constexpr uint8_t kChangedReplaced = 2;  // a new gear took the place of the failed device
// 0x40 + a: the duplicate resolution gave the gear this address; it shared short address a.
inline constexpr uint8_t kChangedSharedBase = 0x40;
// 0x80 + a: the address change moved the device here from short address a.
inline constexpr uint8_t kChangedMovedBase = 0x80;
inline constexpr uint8_t kChangedAddressMask = 0x3F;
constexpr uint8_t ChangedShared(uint8_t a) {
  return static_cast<uint8_t>(kChangedSharedBase | (a & kChangedAddressMask));
}
constexpr uint8_t ChangedMoved(uint8_t a) {
  return static_cast<uint8_t>(kChangedMovedBase | (a & kChangedAddressMask));
}
constexpr bool IsChangedShared(uint8_t changed) {
  return (changed & ~kChangedAddressMask) == kChangedSharedBase;
}
constexpr bool IsChangedMoved(uint8_t changed) {
  return (changed & ~kChangedAddressMask) == kChangedMovedBase;
}

inline constexpr std::size_t kParameterBlockOffset = 31;
inline constexpr std::size_t kParameterBlockSize = 16;

static_assert(std::is_standard_layout_v<NodeRecord> && std::is_trivially_copyable_v<NodeRecord>);
static_assert(sizeof(NodeRecord) == kRecordSize);
static_assert(offsetof(NodeRecord, Address) == 0);
static_assert(offsetof(NodeRecord, Kind) == 1);
static_assert(offsetof(NodeRecord, Reserved2) == 2);
static_assert(offsetof(NodeRecord, SearchMark) == 13);
static_assert(offsetof(NodeRecord, DeviceType) == 14);
static_assert(offsetof(NodeRecord, SceneLevel) == 15);
static_assert(offsetof(NodeRecord, PowerOnLevel) == kParameterBlockOffset);
static_assert(offsetof(NodeRecord, SwitchOnNewValue) == 32);
static_assert(offsetof(NodeRecord, OnFadeTimes) == 33);
static_assert(offsetof(NodeRecord, SwitchOffTime) == 34);
static_assert(offsetof(NodeRecord, Reserved35) == 35);
static_assert(offsetof(NodeRecord, GroupMember) == kParameterBlockOffset + kParameterBlockSize);
static_assert(offsetof(NodeRecord, Reserved63) == 63);
static_assert(offsetof(NodeRecord, Changed) == 68);
static_assert(offsetof(NodeRecord, Reserved69) == 69);
static_assert(offsetof(NodeRecord, Reserved71) == 71);
static_assert(offsetof(NodeRecord, TreePosition) == 72);

// 80 records indexed only by Slot; find() is the checked way in from a plain number.
class NodeTable {
 public:
  NodeRecord& operator[](Slot s) { return records_[static_cast<std::size_t>(s.index())]; }
  const NodeRecord& operator[](Slot s) const {
    return records_[static_cast<std::size_t>(s.index())];
  }
  // The record of slot `index`, or nullptr when `index` is not 0..79.
  NodeRecord* find(int index) {
    const auto s = Slot::fromIndex(index);
    return s ? &(*this)[*s] : nullptr;
  }
  const NodeRecord* find(int index) const {
    const auto s = Slot::fromIndex(index);
    return s ? &(*this)[*s] : nullptr;
  }

  std::span<uint8_t, kTableSize> bytes() {
    return std::span<uint8_t, kTableSize>(reinterpret_cast<uint8_t*>(records_.data()), kTableSize);
  }
  std::span<const uint8_t, kTableSize> bytes() const {
    return std::span<const uint8_t, kTableSize>(reinterpret_cast<const uint8_t*>(records_.data()),
                                                kTableSize);
  }

 private:
  std::array<NodeRecord, kSlotCount> records_;
};

static_assert(std::is_standard_layout_v<NodeTable> && std::is_trivially_copyable_v<NodeTable>);
static_assert(sizeof(NodeTable) == kTableSize);

inline constexpr std::size_t kFixedTextsOffset = 6192;
inline constexpr std::size_t kSpareTexts = 5;

struct ProjectImage {
  NodeTable Nodes;                  // 0..5839
  uint8_t Reserved5840[352];        // 5840..6191, zero
  char NamePrefixBallast[15];       // 6192
  char NamePrefixGroup[15];         // 6207
  char NamePrefixEmergency[25];     // 6222
  char SpareText[kSpareTexts][25];  // 6247
  uint8_t DefaultParams[6];         // 6372

  // The two general bytes that live inside slot 0 (image bytes 2 and 71).
  uint8_t& FullRebuild() { return Nodes[Slot{}].Reserved2[0]; }
  uint8_t FullRebuild() const { return Nodes[Slot{}].Reserved2[0]; }
  uint8_t& FeedbackCyclic() { return Nodes[Slot{}].Reserved71; }
  uint8_t FeedbackCyclic() const { return Nodes[Slot{}].Reserved71; }

  std::span<uint8_t, kImageSize> bytes() {
    return std::span<uint8_t, kImageSize>(reinterpret_cast<uint8_t*>(this), kImageSize);
  }
  std::span<const uint8_t, kImageSize> bytes() const {
    return std::span<const uint8_t, kImageSize>(reinterpret_cast<const uint8_t*>(this), kImageSize);
  }
};

static_assert(std::is_standard_layout_v<ProjectImage> &&
              std::is_trivially_copyable_v<ProjectImage>);
static_assert(sizeof(ProjectImage) == kImageSize);
static_assert(offsetof(ProjectImage, Nodes) == 0);
static_assert(offsetof(ProjectImage, Reserved5840) == kTableSize);
static_assert(offsetof(ProjectImage, NamePrefixBallast) == kFixedTextsOffset);
static_assert(offsetof(ProjectImage, NamePrefixGroup) == 6207);
static_assert(offsetof(ProjectImage, NamePrefixEmergency) == 6222);
static_assert(offsetof(ProjectImage, SpareText) == 6247);
static_assert(offsetof(ProjectImage, DefaultParams) == 6372);
inline constexpr std::size_t kFullRebuildOffset = offsetof(NodeRecord, Reserved2);
inline constexpr std::size_t kFeedbackCyclicOffset = offsetof(NodeRecord, Reserved71);
static_assert(kFullRebuildOffset == 2 && kFeedbackCyclicOffset == 71);

// Device type 1 marks an emergency unit; the projection and the emergency operations treat it
// apart.
inline constexpr uint8_t kTypeEmergency = 1;

// Carried as a whole, never interpreted.
using ScriptImage = std::array<uint8_t, kScriptSize>;
static_assert(sizeof(ScriptImage) == kScriptSize);

}  // namespace stored
