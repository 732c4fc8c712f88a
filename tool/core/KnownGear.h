#pragma once

#include <array>
#include <cstdint>

namespace tool::core {

// What each control gear on the line is known to hold, for this session only: its group
// memberships and scene levels as last read from it, or as last sent to it, without a failed
// exchange in between. "Send changes" writes only where the table differs from this; what is
// not known is read first. Known state is forgotten whenever it may no longer match the gear:
// tool/operations/README.md has the table of what forgets what, and why.
class KnownGear {
 public:
  static constexpr int kGear = 64;
  static constexpr int kGroups = 16;
  static constexpr int kScenes = 16;

  // An address outside 0..63, a group or a scene outside 0..15 is never known, and nothing is
  // recorded for it: taken for another gear or number, it would let "Send changes" skip a frame
  // that gear needs.
  bool groupKnown(int address, int g) const {
    const Gear* gear = at(address);
    return gear != nullptr && bit(gear->groupsKnown, g);
  }
  bool member(int address, int g) const {
    const Gear* gear = at(address);
    return gear != nullptr && bit(gear->members, g);
  }
  bool sceneKnown(int address, int s) const {
    const Gear* gear = at(address);
    return gear != nullptr && bit(gear->scenesKnown, s);
  }
  // The level last read or sent (0 where it is not known).
  uint8_t scene(int address, int s) const {
    const Gear* gear = at(address);
    return gear != nullptr && numbered(s) ? gear->scenes[s] : uint8_t{0};
  }
  // Every group and every scene of the gear is known.
  bool allKnown(int address) const {
    const Gear* gear = at(address);
    return gear != nullptr && gear->groupsKnown == 0xFFFF && gear->scenesKnown == 0xFFFF;
  }

  void setMember(int address, int g, bool isMember) {
    Gear* gear = at(address);
    if (gear == nullptr || !numbered(g)) return;
    set(gear->groupsKnown, g, true);
    set(gear->members, g, isMember);
  }
  void setScene(int address, int s, uint8_t level) {
    Gear* gear = at(address);
    if (gear == nullptr || !numbered(s)) return;
    set(gear->scenesKnown, s, true);
    gear->scenes[s] = level;
  }

  void forget(int address) {
    if (Gear* gear = at(address)) *gear = Gear{};
  }
  void forgetAll() { gear_.fill(Gear{}); }
  // A forward frame whose address byte names one gear (2a or 2a + 1) forgets that gear; group,
  // broadcast and special-command frames name none.
  void forgetAddressed(uint8_t addressByte) {
    if (addressByte < 0x80) forget(addressByte >> 1);
  }

 private:
  struct Gear {
    uint16_t groupsKnown = 0;  // bit g: membership of group g known
    uint16_t members = 0;      // bit g: member of group g
    uint16_t scenesKnown = 0;  // bit s: level of scene s known
    std::array<uint8_t, kScenes> scenes{};
  };

  const Gear* at(int address) const {
    return address >= 0 && address < kGear ? &gear_[address] : nullptr;
  }
  Gear* at(int address) { return address >= 0 && address < kGear ? &gear_[address] : nullptr; }
  // A group or scene number, 0..15.
  static_assert(kGroups == kScenes);
  static bool numbered(int i) { return i >= 0 && i < kScenes; }
  static bool bit(uint16_t v, int i) { return numbered(i) && ((v >> i) & 1) != 0; }
  static void set(uint16_t& v, int i, bool on) {
    const auto mask = static_cast<uint16_t>(1u << i);
    v = on ? static_cast<uint16_t>(v | mask) : static_cast<uint16_t>(v & ~mask);
  }

  std::array<Gear, kGear> gear_{};
};

}  // namespace tool::core
