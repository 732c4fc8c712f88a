#pragma once

// The commissioning operations through the whole chain (tool core, channel, the plugin's server
// and bridge, the host's connection, the simulated gateway and line) on one FakeClock, online,
// with the project image already loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "chain/WholeChain.h"
#include "commissioning/LineProbe.h"
#include "fakes/ProjectBytes.h"
#include "tool/commissioning/Commissioning.h"
#include "tool/link/DaliCommands.h"

namespace commissioningtest {

using tool::BoxAnswer;
using tool::model::Slot;

inline constexpr std::string_view kRefused = "Communication operations cancelled. Please wait";

// A gear without a short address.
inline sim::GearConfig New(uint32_t random, uint8_t deviceType = 0) {
  sim::GearConfig g;
  g.randomAddress = random;
  g.deviceType = deviceType;
  return g;
}

class CommissioningChain : public chain::WholeChain {
 protected:
  void SetUp() override {
    // Timer1 loads the (empty) project one second after the activation; the tests build their
    // project after that.
    elapse(1100);
    ASSERT_TRUE(connect());
    view.lines.clear();
    frames.frames.clear();
  }

  void useLine(std::vector<sim::GearConfig> gear) { gateway().load(Line(std::move(gear))); }

  tool::model::ProjectModel& model() { return session.model(); }
  const tool::model::NodeRecord& rec(int slot) { return *model().Image().Nodes.find(slot); }
  void addDevice(int a, uint8_t type = 0) { fakes::PutDevice(model(), a, type); }
  void addGroup(int g) { fakes::PutGroup(model(), g); }
  std::vector<int> devices() {
    std::vector<int> d;
    for (int s = 0; s < 64; ++s)
      if (rec(s).Address != 0xFF) d.push_back(s);
    return d;
  }

  int logged(std::string_view line) const {
    return static_cast<int>(std::count(view.lines.begin(), view.lines.end(), line));
  }
  std::vector<std::string> questions() const {
    std::vector<std::string> q;
    for (const auto& x : view.questions) q.push_back(x.text);
    return q;
  }
  // Answers for the boxes to come, in order (unlisted boxes get OK or Yes).
  void answer(std::vector<BoxAnswer> a) { view.answers.assign(a.begin(), a.end()); }

  // The short address a gear of the line holds now (0xFF: none).
  uint8_t lineAddress(std::size_t gear) { return gateway().line().gear(gear).shortAddress(); }

  FrameRecorder frames{gateway()};
};

}  // namespace commissioningtest
