#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/Gateway.h"
#include "tool/commissioning/SearchStep.h"

namespace simtest {

// One window round trip as the plugin makes it: write the eight bytes, read them back.
struct WindowAnswer {
  uint8_t status;
  uint8_t value;
  uint8_t bytes[8];
};

inline WindowAnswer Exchange(sim::Gateway& gw, uint8_t code, uint8_t d1, uint8_t d2,
                             uint8_t d = 255) {
  const uint8_t frame[8] = {0, d, 0xFF, 0xFE, code, d1, d2, 0};
  WindowAnswer a{};
  gw.write(sim::Gateway::kFrameWindow, frame, 8);
  gw.read(sim::Gateway::kFrameWindow, a.bytes, 8);
  a.status = a.bytes[5];
  a.value = a.bytes[6];
  return a;
}

inline bool Answered(const WindowAnswer& a) {
  return a.status == sim::Gateway::kStatusAnswered;
}

// A gear of a test line: its short address (0xFF: none), random address and device type.
inline sim::GearConfig Gear(uint8_t shortAddress, uint32_t random, uint8_t type = 0) {
  sim::GearConfig g;
  g.shortAddress = shortAddress;
  g.randomAddress = random;
  g.deviceType = type;
  return g;
}

// The name of a test case taken from its line file: "mixed-10.json" is "mixed10".
struct LineFileCaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string n = info.param.file.substr(0, info.param.file.find('.'));
    n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
    return n;
  }
};

// The tool's own search frames (tool/commissioning/SearchStep.h) sent as one window round trip
// each; keeps every frame sent (D1, D2), so the line and the tool's frames are held together.
class WindowLink : public tool::commissioning::FrameLink {
 public:
  using Frame = std::pair<uint8_t, uint8_t>;  // D1, D2

  explicit WindowLink(sim::Gateway& gw) : gw_(gw) {}

  // Each frame is answered at once: the search's sequences run to their end when started
  // (fakes::RunNow).
  tool::Task<tool::GatewayFrame> send(const tool::dali::Request& r, bool) override {
    tool::GatewayFrame f = tool::MakeFrame(r.code(), r.d1(), r.d2());
    const WindowAnswer a = tx(r.code(), r.d1(), r.d2());
    f.D1 = a.status;
    f.D2 = a.value;
    co_return f;
  }
  bool cancelRequested() const override { return false; }
  void log(std::string_view) override {}

  WindowAnswer tx(uint8_t c, uint8_t d1, uint8_t d2) {
    sent_.push_back({d1, d2});
    return Exchange(gw_, c, d1, d2);
  }
  std::size_t sent() const { return sent_.size(); }

 protected:
  sim::Gateway& gw_;
  std::vector<Frame> sent_;
};

}  // namespace simtest
