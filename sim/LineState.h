#pragma once

#include <string>
#include <vector>

#include "sim/ControlGear.h"
#include "sim/DaliLine.h"

namespace sim {

// What a line holds now, as the programs that run a simulated line print it at their end.

// "gear 3: type=6 level=200 groups=1,15 scenes=0:200,3:60,15:10"; a gear without short address
// shows "-", groups and scenes list members and the scenes that are not MASK (255), "-" for none.
std::string DescribeGear(const ControlGear& gear);

// "emergency 4: test=function mode=0x10 status=0x08": the test an emergency unit runs now (from
// its emergency mode), with the mode and status bytes of IEC 62386-202.
std::string DescribeEmergencyUnit(ControlGear& gear);

// One line per gear in line order, then one per emergency unit.
std::vector<std::string> DescribeLine(DaliLine& line);

}  // namespace sim
