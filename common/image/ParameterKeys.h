#pragma once

#include <cstdint>
#include <string_view>

#include "common/image/ProjectImage.h"

// The key of a parameter or object text and the keys of the gateway's application program.
//
// Every parameter and object of the gateway device is found by the decimal number its text begins
// with (the text-block parameters by their block id, "482 ..."). The plugin indexes the host's
// collections by that key and etshost lists and finds blocks by it: both read it here, so a text
// means the same item on both sides.

namespace stored {

// Keys 0..2048 are indexed; anything else is no key.
inline constexpr int32_t kHighestKey = 2048;
inline constexpr int32_t kNoKey = -1;

// The leading decimal number of a text as atoi reads it (leading white space, an optional sign,
// digits; no digits gives 0). A number that does not fit 0..kHighestKey, negative or too large,
// gives kNoKey. Reading stops at a zero character.
int32_t KeyOfText(std::string_view text);

// The keys the projection sets for slot s (0..79) of the NodeTable:
// six entries per slot (1..480), the scene entry (481), ten emergency entries per device slot
// (490..1129) and one status entry per slot (1130..1209).
inline constexpr int32_t kSlotEntries = 6;
inline constexpr int32_t kEmergencyEntries = 10;
inline constexpr int32_t kFirstSlotKey = 1;
inline constexpr int32_t kSceneKey = 481;
inline constexpr int32_t kFirstEmergencyKey = 490;
inline constexpr int32_t kFirstStatusKey = 1130;

constexpr int32_t SlotKey(int32_t slot, int32_t entry) {
  return kFirstSlotKey + kSlotEntries * slot + entry;
}
constexpr int32_t EmergencyKey(int32_t slot, int32_t entry) {
  return kFirstEmergencyKey + kEmergencyEntries * slot + entry;
}
constexpr int32_t StatusKey(int32_t slot) {
  return kFirstStatusKey + slot;
}

static_assert(SlotKey(kSlotCount - 1, kSlotEntries - 1) == kSceneKey - 1);
static_assert(EmergencyKey(kDeviceSlots - 1, kEmergencyEntries - 1) == kFirstStatusKey - 1);
static_assert(StatusKey(kSlotCount - 1) == 1209);

}  // namespace stored
