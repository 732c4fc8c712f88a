#include "host/SimGatewayLink.h"

#include <cstdio>
#include <string>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"

namespace host {

namespace {

// "gear 3: type=6 level=200 groups=1,15 scenes=0:200,3:60,15:10"; a gear without short address
// shows "-", groups and scenes list members and the scenes that are not MASK (255), "-" for none.
std::string DescribeGear(const sim::ControlGear& g) {
  std::string line = "gear ";
  line += g.shortAddress() == 0xFF ? "-" : std::to_string(g.shortAddress());
  line += ": type=" + std::to_string(g.deviceType());
  line += " level=" + std::to_string(g.actualLevel());
  std::string groups, scenes;
  for (int n = 0; n < 16; ++n) {
    if ((g.groups() >> n) & 1) groups += (groups.empty() ? "" : ",") + std::to_string(n);
    if (g.scene(n) != 0xFF)
      scenes += (scenes.empty() ? "" : ",") + std::to_string(n) + ":" + std::to_string(g.scene(n));
  }
  line += " groups=" + (groups.empty() ? std::string("-") : groups);
  line += " scenes=" + (scenes.empty() ? std::string("-") : scenes);
  return line;
}

// "emergency 4: test=function mode=0x10 status=0x08": the test an emergency unit runs now (from
// its emergency mode), with the mode and status bytes of IEC 62386-202.
std::string DescribeEmergencyUnit(sim::ControlGear& g) {
  const sim::EmergencyValues& e = g.emergency();
  const char* test = (e.mode & sim::ControlGear::kModeFunctionTestRunning)   ? "function"
                     : (e.mode & sim::ControlGear::kModeDurationTestRunning) ? "duration"
                                                                             : "none";
  char text[96];
  std::snprintf(text, sizeof text, "emergency %s: test=%s mode=0x%02X status=0x%02X",
                g.shortAddress() == 0xFF ? "-" : std::to_string(g.shortAddress()).c_str(), test,
                static_cast<unsigned>(e.mode), static_cast<unsigned>(e.status));
  return text;
}

class SimGatewayLink final : public GatewayLink {
 public:
  static constexpr uint8_t kEmergencyDeviceType = 1;  // IEC 62386-202 emergency lighting

  explicit SimGatewayLink(const sim::LineDescription& line) : gateway_(clock_, line) {}
  // The simulated gateway answers at once; what it does not take is an address it lacks.
  LinkResult write(uint32_t address, const uint8_t* bytes, std::size_t n) override {
    return address <= 0xFFFF && gateway_.write(static_cast<uint16_t>(address), bytes, n)
               ? LinkResult::Ok
               : LinkResult::Refused;
  }
  LinkResult read(uint32_t address, uint8_t* bytes, std::size_t n) override {
    return address <= 0xFFFF && gateway_.read(static_cast<uint16_t>(address), bytes, n)
               ? LinkResult::Ok
               : LinkResult::Refused;
  }
  std::string describe() override {
    char text[128];
    std::snprintf(text, sizeof text,
                  "simulated gateway: %zu gear, programming-mode byte 0x%02X, %llu frames",
                  gateway_.line().size(), static_cast<unsigned>(gateway_.programmingModeByte()),
                  static_cast<unsigned long long>(gateway_.windowFrames()));
    std::string state = text;
    // What the line holds now, one line per gear, so a run shows what the tool programmed, and
    // what each emergency unit is doing, so it shows the tests the tool started.
    for (std::size_t i = 0; i < gateway_.line().size(); ++i)
      state += "\n" + DescribeGear(gateway_.line().gear(i));
    for (std::size_t i = 0; i < gateway_.line().size(); ++i) {
      sim::ControlGear& g = gateway_.line().gear(i);
      if (g.deviceType() == kEmergencyDeviceType) state += "\n" + DescribeEmergencyUnit(g);
    }
    return state;
  }

 private:
  platform::SteadyClock clock_;  // declared first: the gateway keeps a reference to it
  sim::Gateway gateway_;
};

}  // namespace

std::shared_ptr<GatewayLink> NewSimGatewayLink(const std::string& lineFile, std::string* error) {
  sim::LoadResult loaded = sim::LoadLine(lineFile);
  if (!loaded.ok) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return std::make_shared<SimGatewayLink>(loaded.line);
}

}  // namespace host
