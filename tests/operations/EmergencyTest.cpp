// The emergency panel through the whole chain: the reading of a unit in its order, values kept
// from the unit read before, the three tests as the unit sees them, "Close".
#include <gtest/gtest.h>

#include "operations/DeviceChain.h"

namespace opstest {
namespace {

constexpr tool::core::Control kGrid = ctl::EmergencyGrid;

// Eight consecutive values from `base`, in the order of grid rows 1 to 8. A swapped row shows at
// once, and with bases 100 and 40 the values of the two units never overlap.
sim::GearConfig Unit(uint8_t a, uint8_t base) {
  // The second argument makes this a type 1 gear, DALI's type for emergency lighting and the
  // number that the enable frames in these tests carry.
  sim::GearConfig g = chain::Chain::Gear(a, 1);
  sim::EmergencyValues& e = g.emergency;
  e.batteryCharge = base;
  e.durationTestResult = static_cast<uint8_t>(base + 1);
  e.lampEmergencyTime = static_cast<uint8_t>(base + 2);
  e.lampTotalOperationTime = static_cast<uint8_t>(base + 3);
  e.level = static_cast<uint8_t>(base + 4);
  e.minLevel = static_cast<uint8_t>(base + 5);
  e.maxLevel = static_cast<uint8_t>(base + 6);
  e.ratedDuration = static_cast<uint8_t>(base + 7);
  return g;
}

class EmergencyPanel : public DeviceChain {
 protected:
  EmergencyPanel()
      : DeviceChain(chain::Chain::Line({Unit(4, 100), chain::Chain::Gear(6), Unit(12, 40)})) {
    addDevice(4, 1);
    addDevice(6);
    addDevice(12, 1);
  }
  static constexpr int kUnit4 = 0, kUnit12 = 2;  // device 6 lies between them

  // The parameter panel of the unit, then "Emergency Parameters".
  void open(int position) {
    dblClickLight(position);
    clearRequests();
    click(ctl::OpenEmergency);
  }
  std::vector<std::string> values() const {
    std::vector<std::string> v;
    for (int r = 1; r <= 14; ++r) v.push_back(cell(kGrid, 1, r));
    return v;
  }
};

TEST_F(EmergencyPanel, ReadingAUnitFillsTheGrid) {
  ASSERT_TRUE(connect());
  dblClickLight(kUnit12);
  view.lines.clear();
  click(ctl::OpenEmergency);

  EXPECT_EQ(view.lines, std::vector<std::string>{"Emergency node 12 - Recalling parameters"});
  EXPECT_EQ(values(),
            (std::vector<std::string>{"40", "41", "42", "43", "44", "45", "46", "47", "unknown",
                                      "unknown", "unknown", "unknown", "unknown", "unknown"}));
  EXPECT_EQ(cell(kGrid, 0, 0), "PARAMETER");
  EXPECT_EQ(cell(kGrid, 1, 0), "VALUE");
  EXPECT_EQ(cell(kGrid, 0, 3), "Lamp burnign hours in emergency mode");
  EXPECT_EQ(cell(kGrid, 0, 14), "Prolong time emergency mode");
  EXPECT_EQ(form.c(ctl::EmergencyTitle).caption, "DALI Emergency Balast (A12)");
  EXPECT_EQ(form.text(ctl::AddressEdit), "12");
  EXPECT_TRUE(form.visible(ctl::EmergencyPanel));
  EXPECT_EQ(form.c(ctl::EmergencyPanel).left, 8);
  EXPECT_EQ(form.c(ctl::EmergencyPanel).top, 32);
  EXPECT_FALSE(form.visible(ctl::DeviceParametersPanel));
  EXPECT_FALSE(form.visible(ctl::Log));
  // The enable set is back after the reading.
  EXPECT_EQ(form.enableCalls.back(), "GroupBox5+");
  EXPECT_TRUE(form.c(ctl::EmergencyPanel).enabled.value_or(false));
}

TEST_F(EmergencyPanel, OneReadingIsElevenQueriesEachAfterItsOwnEnableDeviceType) {
  ASSERT_TRUE(connect());
  open(kUnit4);
  // The order is part of the check: 251 is asked before 250.
  const std::vector<int> order{241, 243, 244, 245, 246, 247, 248, 249, 251, 250, 253};
  std::vector<Request> want;
  for (int q : order) {
    // In DALI, enabling a device type holds only for the command that follows it. The frame must
    // therefore be repeated before each query, which makes 22 requests for 11 queries.
    want.push_back({170, 193, 1});
    want.push_back({170, 9, q});
  }
  EXPECT_EQ(requests(), want);
}

TEST_F(EmergencyPanel, ABlinkTickDoesNotComeBetweenEnableDeviceTypeAndItsQuery) {
  ASSERT_TRUE(connect());
  selectLight(kUnit4);
  click(ctl::Blink);  // blinking: Timer5 ticks during the 3.5 s of the reading
  dblClickLight(kUnit4);
  clearRequests();
  click(ctl::OpenEmergency);
  const auto reqs = requests();
  ASSERT_EQ(reqs.size(), 22u);
  for (std::size_t i = 0; i < reqs.size(); i += 2) EXPECT_EQ(reqs[i], (Request{170, 193, 1}));
  EXPECT_EQ(cell(kGrid, 1, 8), "107");
}

// The gateway stops answering during the unit's reading: the lost gateway's line, offline, and
// neither the emergency panel nor the parameter panel over the offline mode.
TEST_F(EmergencyPanel, AGatewayLostDuringTheReadingOpensNoPanel) {
  ASSERT_TRUE(connect());
  dblClickLight(kUnit4);
  int frames = 0;
  gateway().setWindowMonitor([&](uint8_t, uint8_t, uint8_t, uint8_t) {
    if (++frames == 5) stopGateway();
  });
  click(ctl::OpenEmergency);
  gateway().setWindowMonitor(nullptr);
  expectLostWithTheMainPanelShown();
  EXPECT_EQ(form.enableCalls.back(), "GroupBox5+");
}

// A test command whose ENABLE DEVICE TYPE 1 was refused (a cancel not lapsed yet) does not go
// out alone, and the panel does not say it went.
TEST_F(EmergencyPanel, ARefusedTestCommandSaysNothingWasSent) {
  ASSERT_TRUE(connect());
  open(kUnit4);
  session.FlagCancel() = 1;
  clearRequests();
  click(ctl::StartFunctionTest);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(form.c(ctl::LabelEmergencyTest).caption, "");
  EXPECT_EQ(gear(4).emergency().mode & sim::ControlGear::kModeFunctionTestRunning, 0);
}

TEST_F(EmergencyPanel, AnUnansweredRatedDurationShowsTheUnitReadBefore) {
  ASSERT_TRUE(connect());
  gear(4).setIgnoredQuery(249);
  open(kUnit4);
  EXPECT_EQ(cell(kGrid, 1, 8), "0");  // nothing read since start
  EXPECT_EQ(cell(kGrid, 1, 7), "106");
  click(ctl::CloseEmergency);
  click(ctl::CloseDeviceParameters);

  open(kUnit12);
  EXPECT_EQ(cell(kGrid, 1, 8), "47");
  click(ctl::CloseEmergency);
  click(ctl::CloseDeviceParameters);

  open(kUnit4);
  EXPECT_EQ(cell(kGrid, 1, 8), "47");
  EXPECT_EQ(cell(kGrid, 1, 1), "100");  // its own answers
  EXPECT_EQ(cell(kGrid, 1, 9), "unknown");
}

struct TestCase {
  tool::core::Control button;
  int opcode;
  uint8_t runningBit;  // emergency mode bit while the test runs (0: none runs)
};

class TestButtons : public EmergencyPanel, public ::testing::WithParamInterface<TestCase> {};

TEST_P(TestButtons, StartOrStopATestInTheUnit) {
  const TestCase& k = GetParam();
  ASSERT_TRUE(connect());
  open(kUnit12);
  clearRequests();
  view.lines.clear();
  click(k.button);
  // The start byte is 171 for the test command and 170 for the enable frame. The address is 2 * 12
  // + 1 = 25.
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 193, 1}, {171, 25, k.opcode}}));
  EXPECT_TRUE(view.lines.empty());
  const uint8_t running =
      sim::ControlGear::kModeFunctionTestRunning | sim::ControlGear::kModeDurationTestRunning;
  // Both running bits are masked, so starting the wrong test fails as well as starting none.
  EXPECT_EQ(gear(12).emergency().mode & running, k.runningBit);
  // The unit on the other address is untouched.
  EXPECT_EQ(gear(4).emergency().mode & running, 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, TestButtons,
                         ::testing::Values(TestCase{ctl::StartFunctionTest, 227,
                                                    sim::ControlGear::kModeFunctionTestRunning},
                                           TestCase{ctl::StartDurationTest, 228,
                                                    sim::ControlGear::kModeDurationTestRunning},
                                           TestCase{ctl::StopTest, 229, 0}),
                         [](const auto& info) { return std::string(info.param.button.name()); });

TEST_F(EmergencyPanel, AFunctionTestRunsItsTimeInTheUnit) {
  ASSERT_TRUE(connect());
  open(kUnit12);
  click(ctl::StartFunctionTest);
  EXPECT_EQ(gear(12).emergency().status & sim::ControlGear::kEmStatusFunctionTestDone, 0);
  elapseClock(gear(12).emergency().functionTestMs);
  EXPECT_NE(gear(12).emergency().status & sim::ControlGear::kEmStatusFunctionTestDone, 0);
}

TEST_F(EmergencyPanel, ADurationTestsResultShowsInTheNextReading) {
  ASSERT_TRUE(connect());
  open(kUnit12);
  ASSERT_EQ(cell(kGrid, 1, 2), "41");
  click(ctl::StartDurationTest);
  // The panel does not read again by itself: the result shows only in a later reading.
  elapseClock(gear(12).emergency().durationTestMs);
  EXPECT_EQ(cell(kGrid, 1, 2), "41");
  click(ctl::CloseEmergency);
  click(ctl::CloseDeviceParameters);
  open(kUnit12);
  EXPECT_EQ(cell(kGrid, 1, 2), std::to_string(gear(12).emergency().batteryDuration));
}

TEST_F(EmergencyPanel, StopTestEndsARunningDurationTest) {
  ASSERT_TRUE(connect());
  open(kUnit12);
  click(ctl::StartDurationTest);
  ASSERT_NE(gear(12).emergency().mode & sim::ControlGear::kModeDurationTestRunning, 0);
  click(ctl::StopTest);
  EXPECT_EQ(gear(12).emergency().mode & sim::ControlGear::kModeDurationTestRunning, 0);
  elapseClock(gear(12).emergency().durationTestMs);
  EXPECT_EQ(gear(12).emergency().status & sim::ControlGear::kEmStatusDurationTestDone, 0);
}

TEST_F(EmergencyPanel, CloseReturnsToTheParameterPanel) {
  ASSERT_TRUE(connect());
  open(kUnit4);
  click(ctl::CloseEmergency);
  EXPECT_FALSE(form.visible(ctl::EmergencyPanel));
  EXPECT_TRUE(form.visible(ctl::DeviceParametersPanel));
  EXPECT_FALSE(form.visible(ctl::TreePanel));
  EXPECT_FALSE(form.visible(ctl::Log));
}

}  // namespace
}  // namespace opstest
