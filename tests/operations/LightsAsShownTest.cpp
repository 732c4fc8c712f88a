// The lights and the gateway end as the window showed them: a blink that ends (however the user
// ends it) leaves its lights at the levels they had before it started, and the tool that closes
// switches off the KNX programming LED it switched on. Read from the simulated gear and gateway.
#include <gtest/gtest.h>

#include "fakes/ProjectBytes.h"
#include "operations/DeviceChain.h"

namespace opstest {
namespace {

using tool::core::TreeRoot;

// Devices 2, 5, 7 and 9 at levels of their own (5 is off); 5 and 7 are group 3.
sim::LineDescription LevelsLine() {
  auto at = [](uint8_t a, uint8_t level, uint16_t groups) {
    sim::GearConfig g = chain::Chain::Gear(a);
    g.actualLevel = level;
    g.groups = groups;
    return g;
  };
  return chain::Chain::Line({at(2, 100, 0), at(5, 0, 1u << 3), at(7, 30, 1u << 3), at(9, 200, 0)});
}

class LightsAsShown : public DeviceChain {
 protected:
  LightsAsShown() : DeviceChain(LevelsLine()) {
    for (int a : {2, 5, 7, 9}) addDevice(a);
    for (int a : {5, 7})
      fakes::EditRecord(session.model(), *Slot::device(a), [](auto& r) { r.GroupMember[3] = 1; });
    addGroup(3);
  }
  // Tree positions: lights 2, 5, 7, 9 at 0..3; group 3 at 0.
  int level(int a) { return gear(a).actualLevel(); }
  // The blink of the entry, until its light has been switched `ticks` times.
  void blink(TreeRoot root, int position, int ticks) {
    select(root, position);
    click(ctl::Button26);
    ASSERT_EQ(form.c(ctl::Button26).caption, "Blink Off");
    clearRequests();
    while (static_cast<int>(requests().size()) < ticks) elapse(kPollMs);
  }
  // What the tool sent and the lights did in the next ten seconds.
  void expectNothingMore(const std::map<int, int>& levels) {
    clearRequests();
    elapseClock(10000);
    EXPECT_TRUE(requests().empty());
    for (auto [a, l] : levels) EXPECT_EQ(level(a), l) << "gear " << a;
  }
  // Closes as the close box does; the steps before the end run to theirs.
  void closeWindow() {
    logic.close.formClose();
    settle();
  }
};

enum class Leave { OtherDevice, Root, BlinkOff, Close };

struct LeaveCase {
  const char* what;
  TreeRoot root;
  int position;
  int ticks;  // 1: the light is off when the user leaves, 2: on
  Leave leave;
  std::map<int, int> before;  // the blinking lights and their levels before the blink
};

class BlinkEnd : public LightsAsShown, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(BlinkEnd, LeavesTheLightsAsTheyWereAndBlinksNothingElse) {
  const LeaveCase& k = GetParam();
  ASSERT_TRUE(connect());
  blink(k.root, k.position, k.ticks);
  for (auto [a, l] : k.before) ASSERT_NE(level(a), l) << "gear " << a << " did not blink";

  switch (k.leave) {
    case Leave::OtherDevice:
      select(TreeRoot::Lights, 3);  // device 9
      break;
    case Leave::Root:
      select(TreeRoot::Lights, -1);
      break;
    case Leave::BlinkOff:
      click(ctl::Button26);
      break;
    case Leave::Close:
      closeWindow();
      EXPECT_EQ(form.closeRequests, 1);
      EXPECT_TRUE(logic.close.finished());
      break;
  }

  EXPECT_EQ(form.c(ctl::Button26).caption, "Blink On");
  std::map<int, int> all = k.before;
  all[9] = 200;  // the device selected afterwards never blinks
  expectNothingMore(all);
  if (k.leave != Leave::Close) {
    const std::string item = k.root == TreeRoot::Lights ? "Node 2" : "Group 3";
    EXPECT_TRUE(view.logged(item + " - Blink stopped, light as before"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Leaving, BlinkEnd,
    ::testing::Values(
        LeaveCase{"OffToAnotherDevice", TreeRoot::Lights, 0, 1, Leave::OtherDevice, {{2, 100}}},
        LeaveCase{"OnToAnotherDevice", TreeRoot::Lights, 0, 2, Leave::OtherDevice, {{2, 100}}},
        LeaveCase{"OnToTheRoot", TreeRoot::Lights, 0, 2, Leave::Root, {{2, 100}}},
        LeaveCase{"OffByBlinkOff", TreeRoot::Lights, 0, 1, Leave::BlinkOff, {{2, 100}}},
        LeaveCase{"OnByClosing", TreeRoot::Lights, 0, 2, Leave::Close, {{2, 100}}},
        LeaveCase{"GroupOnToAnotherDevice",
                  TreeRoot::Groups,
                  0,
                  2,
                  Leave::OtherDevice,
                  {{5, 0}, {7, 30}}},
        LeaveCase{"GroupOnByClosing", TreeRoot::Groups, 0, 2, Leave::Close, {{5, 0}, {7, 30}}}),
    [](const auto& info) { return info.param.what; });

TEST_F(LightsAsShown, ALightWhoseLevelDidNotComeBackIsLeftAsTheBlinkLeftIt) {
  gear(2).setIgnoredQuery(160);  // QUERY ACTUAL LEVEL
  ASSERT_TRUE(connect());
  blink(TreeRoot::Lights, 0, 2);
  const int shown = level(2);
  select(TreeRoot::Lights, 3);
  EXPECT_EQ(form.c(ctl::Button26).caption, "Blink On");
  expectNothingMore({{2, shown}, {9, 200}});
}

TEST_F(LightsAsShown, TheSameDeviceClickedAgainGoesOnBlinking) {
  ASSERT_TRUE(connect());
  blink(TreeRoot::Lights, 0, 1);
  select(TreeRoot::Lights, 0);
  EXPECT_EQ(form.c(ctl::Button26).caption, "Blink Off");
  clearRequests();
  elapseClock(4000);
  EXPECT_EQ(requests().size(), 2u);
}

// ---- the KNX programming LED at the close ------------------------------------------------------

struct LedCase {
  const char* what;
  std::vector<tool::core::Control> clicks;  // before the close
  bool disconnect;                          // the user disconnects before closing
  uint8_t byteAtTheEnd;
};

class LedAtClose : public LightsAsShown, public ::testing::WithParamInterface<LedCase> {};

TEST_P(LedAtClose, TheGatewayEndsAsTheWindowShowedIt) {
  const LedCase& k = GetParam();
  ASSERT_TRUE(connect());
  for (const tool::core::Control name : k.clicks) click(name);
  if (k.disconnect) click(ctl::DALI_Plug);
  const int writesBefore = static_cast<int>(pair.clientWrites().size());

  closeWindow();

  EXPECT_TRUE(logic.close.finished());
  EXPECT_EQ(gateway().programmingModeByte(), k.byteAtTheEnd);
  // The close writes the LED only when it must.
  int ledWrites = 0;
  const auto& writes = pair.clientWrites();
  for (std::size_t i = static_cast<std::size_t>(writesBefore); i < writes.size(); ++i)
    ledWrites += writes[i].at(0) == static_cast<uint8_t>(piping::PipeMessageType::ProgLed);
  const bool switchedOff = !k.clicks.empty() && k.clicks.back() == ctl::KnxLedOn && !k.disconnect;
  EXPECT_EQ(ledWrites, switchedOff ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, LedAtClose,
    ::testing::Values(LedCase{"SwitchedOnIsSwitchedOff", {ctl::On_KNX}, false, 0x1E},
                      LedCase{"SwitchedOnAndOffStaysOff", {ctl::On_KNX, ctl::Off_KNX}, false, 0x1E},
                      LedCase{"NeverTouchedIsNotWritten", {}, false, 0x00},
                      // Offline the tool has no connection to write it through.
                      LedCase{"OfflineNothingGoesOut", {ctl::On_KNX}, true, 0x9F}),
    [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace opstest
