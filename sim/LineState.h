#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/ControlGear.h"
#include "sim/DaliLine.h"

namespace sim {

// What a line holds now, as the programs that run a simulated line print it at their end.

// "gear 3: type=6 level=200 groups=1,15 scenes=0:200,3:60,15:10"; a gear without short address
// shows "-", groups and scenes list members and the scenes that are not MASK (255), "-" for none;
// a failed gear ends with " failed".
std::string DescribeGear(const ControlGear& gear);

// What a gear holds that a commissioning operation can change: its addresses and the variables
// of IEC 62386-102 the tool writes. Two states compare equal when an operation left the gear as
// it was.
struct GearState {
  uint8_t shortAddress = 0;
  uint32_t randomAddress = 0;
  uint8_t deviceType = 0;
  uint8_t actualLevel = 0;
  uint8_t maxLevel = 0;
  uint8_t minLevel = 0;
  uint8_t powerOnLevel = 0;
  uint8_t systemFailureLevel = 0;
  uint8_t fadeTime = 0;
  uint8_t fadeRate = 0;
  uint16_t groups = 0;
  std::array<uint8_t, 16> scenes{};

  bool operator==(const GearState&) const = default;
};
GearState StateOf(const ControlGear& gear);
// The state of every gear of the line, in line order.
std::vector<GearState> StateOf(DaliLine& line);

// "emergency 4: test=function mode=0x10 status=0x08": the test an emergency unit runs now (from
// its emergency mode), with the mode and status bytes of IEC 62386-202; " failed" for a failed
// unit.
std::string DescribeEmergencyUnit(ControlGear& gear);

// One line per gear in line order, then one per emergency unit.
std::vector<std::string> DescribeLine(DaliLine& line);

}  // namespace sim
