#pragma once

#include <array>
#include <cstdint>

namespace tool::core {

// What each control gear on the line is known to hold, for this session only: its group
// memberships and scene levels as last read from it, or as last sent to it, without a failed
// exchange in between. "Send changes" writes only where the table differs from this; what is
// not known is read first.
//
// Known state is forgotten whenever it may no longer match the gear: a failed exchange with a
// gear forgets that gear; a connect, a disconnect and a reconnection forget every gear (the
// line may have changed while the tool was not on it); New Initialization forgets every gear
// (it removes all groups and short addresses); System Extension forgets each short address it
// programs, a short address change the old and the new address.
class KnownGear {
 public:
  static constexpr int kGear = 64;
  static constexpr int kGroups = 16;
  static constexpr int kScenes = 16;

  bool groupKnown(int address, int g) const { return bit(gear_[index(address)].groupsKnown, g); }
  bool member(int address, int g) const { return bit(gear_[index(address)].members, g); }
  bool sceneKnown(int address, int s) const { return bit(gear_[index(address)].scenesKnown, s); }
  uint8_t scene(int address, int s) const { return gear_[index(address)].scenes[s & 15]; }
  // Every group and every scene of the gear is known.
  bool allKnown(int address) const {
    const Gear& g = gear_[index(address)];
    return g.groupsKnown == 0xFFFF && g.scenesKnown == 0xFFFF;
  }

  void setMember(int address, int g, bool isMember) {
    Gear& gear = gear_[index(address)];
    set(gear.groupsKnown, g, true);
    set(gear.members, g, isMember);
  }
  void setScene(int address, int s, uint8_t level) {
    Gear& gear = gear_[index(address)];
    set(gear.scenesKnown, s, true);
    gear.scenes[s & 15] = level;
  }

  void forget(int address) {
    if (address >= 0 && address < kGear) gear_[index(address)] = Gear{};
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

  static int index(int address) { return address & (kGear - 1); }
  static bool bit(uint16_t v, int i) { return ((v >> (i & 15)) & 1) != 0; }
  static void set(uint16_t& v, int i, bool on) {
    const auto mask = static_cast<uint16_t>(1u << (i & 15));
    v = on ? static_cast<uint16_t>(v | mask) : static_cast<uint16_t>(v & ~mask);
  }

  std::array<Gear, kGear> gear_{};
};

}  // namespace tool::core
