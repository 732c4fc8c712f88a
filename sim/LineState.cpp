#include "sim/LineState.h"

#include <cstdio>

#include "sim/DaliCommands.h"

namespace sim {

std::string DescribeGear(const ControlGear& g) {
  std::string line = "gear ";
  line += g.shortAddress() == dali::kNoShortAddress ? "-" : std::to_string(g.shortAddress());
  line += ": type=" + std::to_string(g.deviceType());
  line += " level=" + std::to_string(g.actualLevel());
  std::string groups, scenes;
  for (int n = 0; n < 16; ++n) {
    if ((g.groups() >> n) & 1) groups += (groups.empty() ? "" : ",") + std::to_string(n);
    if (g.scene(n) != dali::kMask)
      scenes += (scenes.empty() ? "" : ",") + std::to_string(n) + ":" + std::to_string(g.scene(n));
  }
  line += " groups=" + (groups.empty() ? std::string("-") : groups);
  line += " scenes=" + (scenes.empty() ? std::string("-") : scenes);
  if (g.failed()) line += " failed";
  return line;
}

GearState StateOf(const ControlGear& g) {
  GearState s;
  s.shortAddress = g.shortAddress();
  s.randomAddress = g.randomAddress();
  s.deviceType = g.deviceType();
  s.actualLevel = g.actualLevel();
  s.maxLevel = g.maxLevel();
  s.minLevel = g.minLevel();
  s.powerOnLevel = g.powerOnLevel();
  s.systemFailureLevel = g.systemFailureLevel();
  s.fadeTime = g.fadeTime();
  s.fadeRate = g.fadeRate();
  s.groups = g.groups();
  for (int n = 0; n < 16; ++n) s.scenes[static_cast<std::size_t>(n)] = g.scene(n);
  return s;
}

std::vector<GearState> StateOf(DaliLine& line) {
  std::vector<GearState> states;
  states.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) states.push_back(StateOf(line.gear(i)));
  return states;
}

std::string DescribeEmergencyUnit(ControlGear& g) {
  const EmergencyValues& e = g.emergency();
  const char* test = (e.mode & ControlGear::kModeFunctionTestRunning)   ? "function"
                     : (e.mode & ControlGear::kModeDurationTestRunning) ? "duration"
                                                                        : "none";
  char text[96];
  std::snprintf(
      text, sizeof text, "emergency %s: test=%s mode=0x%02X status=0x%02X%s",
      g.shortAddress() == dali::kNoShortAddress ? "-" : std::to_string(g.shortAddress()).c_str(),
      test, static_cast<unsigned>(e.mode), static_cast<unsigned>(e.status),
      g.failed() ? " failed" : "");
  return text;
}

std::vector<std::string> DescribeLine(DaliLine& line) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < line.size(); ++i) lines.push_back(DescribeGear(line.gear(i)));
  for (std::size_t i = 0; i < line.size(); ++i) {
    ControlGear& g = line.gear(i);
    if (g.deviceType() == dali::kDeviceTypeEmergency) lines.push_back(DescribeEmergencyUnit(g));
  }
  return lines;
}

}  // namespace sim
