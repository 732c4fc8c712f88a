#include "host/SimGatewayLink.h"

#include <cstdio>
#include <string>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"
#include "sim/LineState.h"

namespace host {

namespace {

class SimGatewayLink final : public GatewayLink {
 public:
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
    for (const std::string& line : sim::DescribeLine(gateway_.line())) state += "\n" + line;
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
