// The device parameter panel through the whole chain: opening it, the seven queries into the
// grid and the Status box, row selection, the slider and "Send Command", "Close".
#include <gtest/gtest.h>

#include "operations/DeviceChain.h"

namespace opstest {
namespace {

using tool::core::TreeRoot;

constexpr tool::core::Control kGrid = ctl::ParameterGrid;

// Gear 5 has seven different readings (150, 240, 20, 200, 230, 4, 7), so an answer landing in the
// wrong grid row shows up. Gear 3 differs from it in maximum level, 200 against 240, which lets a
// test tell whose value is on display.
sim::LineDescription ParameterLine() {
  sim::GearConfig three = chain::Chain::Gear(3);
  three.maxLevel = 200;
  three.minLevel = 10;
  sim::GearConfig five = chain::Chain::Gear(5, 6);
  five.fadeTime = 4;
  five.fadeRate = 7;  // QUERY FADE TIME/FADE RATE answers 0x47
  five.maxLevel = 240;
  five.minLevel = 20;
  five.powerOnLevel = 200;
  five.systemFailureLevel = 230;
  five.actualLevel = 150;
  // Keeps the last status caption at "No" for this gear; gear 8 leaves the setting alone and is
  // expected to show "Yes".
  five.powerFailure = false;
  sim::GearConfig eight = chain::Chain::Gear(8);
  eight.lampFailure = true;
  eight.actualLevel = 0;
  return chain::Chain::Line({three, five, eight, chain::Chain::Gear(12, 1)});
}

class ParameterPanel : public DeviceChain {
 protected:
  ParameterPanel() : DeviceChain(ParameterLine()) {
    addDevice(3);
    addDevice(5, 6);
    addDevice(8);
    addDevice(12, 1);
    addGroup(2);
  }
  // Positions among the tree's lights, not short addresses: position 1 is the device with address
  // 5.
  static constexpr int kDevice3 = 0, kDevice5 = 1, kDevice8 = 2, kDevice12 = 3;

  std::vector<std::string> column(int c) const {
    std::vector<std::string> v;
    for (int r = 1; r <= 7; ++r) v.push_back(cell(kGrid, c, r));
    return v;
  }
  std::vector<std::string> status() const {
    std::vector<std::string> v;
    for (int i = 0; i < 8; ++i) v.push_back(form.c(ctl::StatusValue(i)).caption);
    return v;
  }
  void selectRow(int row) {
    session.events().raise(kGrid, tool::core::ControlEvent::CellClick, 1, row);
  }
};

TEST_F(ParameterPanel, OpensOnADoubleClickAndShowsTheDevicesParameters) {
  ASSERT_TRUE(connect());
  clearRequests();
  view.lines.clear();
  dblClickLight(kDevice5);

  EXPECT_EQ(view.lines, std::vector<std::string>{"Node 5 - Recalling parameters"});
  // The seven queries in their order, each answered on the first attempt.
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 11, 144},
                                              {170, 11, 161},
                                              {170, 11, 162},
                                              {170, 11, 163},
                                              {170, 11, 165},
                                              {170, 11, 160},
                                              {170, 11, 164}}));
  EXPECT_EQ(cell(kGrid, 0, 0), "PARAMETER");
  EXPECT_EQ(cell(kGrid, 1, 0), "VALUE");
  EXPECT_EQ(column(0),
            (std::vector<std::string>{"ActualLevel", "MaxLevel", "MinLevel", "Power On Level",
                                      "System Failure Level", "Fade Time", "Fade Rate"}));
  // The answer 0x47 to QUERY FADE TIME/FADE RATE is fade time 4 and fade rate 7.
  EXPECT_EQ(column(1), (std::vector<std::string>{"150", "240", "20", "200", "230", "4", "7"}));
  EXPECT_EQ(form.c(ctl::DeviceParametersTitle).caption, "DALI (A5)");
  EXPECT_EQ(form.text(ctl::AddressEdit), "5");

  EXPECT_TRUE(form.visible(ctl::DeviceParametersPanel));
  EXPECT_EQ(form.c(ctl::DeviceParametersPanel).left, 8);
  EXPECT_EQ(form.c(ctl::DeviceParametersPanel).top, 34);
  EXPECT_FALSE(form.visible(ctl::TreePanel));
  EXPECT_FALSE(form.visible(ctl::Log));
  EXPECT_FALSE(form.visible(ctl::MembershipBox));
  EXPECT_FALSE(form.visible(ctl::OpenEmergency));
  EXPECT_FALSE(form.visible(ctl::Progress));
  // Row 1 is selected at first: the slider shows the actual level.
  EXPECT_EQ(form.c(ctl::ParameterValueBox).caption, "Actual Level");
  EXPECT_EQ(form.c(ctl::ParameterSlider).max, 254);
  EXPECT_EQ(form.position(ctl::ParameterSlider), 150);
  EXPECT_EQ(form.c(ctl::ParameterValue).caption, "150");
}

TEST_F(ParameterPanel, DeviceDaliParametersOpensTheSamePanel) {
  ASSERT_TRUE(connect());
  selectLight(kDevice5);
  click(ctl::OpenDeviceParameters);
  EXPECT_TRUE(form.visible(ctl::DeviceParametersPanel));
  EXPECT_EQ(cell(kGrid, 1, 2), "240");
}

struct StatusCase {
  const char* what;
  int position;
  std::vector<std::string> rows;  // Ready, Lamp on, Lamp Failure, Limit violation, Scene active,
                                  // Reset values, Address missing, Power On Level
};

class StatusBox : public ParameterPanel, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusBox, ShowsTheBitsOfTheStatusByte) {
  ASSERT_TRUE(connect());
  dblClickLight(GetParam().position);
  EXPECT_EQ(status(), GetParam().rows);
}

// In the DALI status byte these cases are 0x04 (lamp on) and 0x82 (lamp failure plus the power-on
// bit). The box lists lamp on before lamp failure, the reverse of their bit order.
INSTANTIATE_TEST_SUITE_P(
    Devices, StatusBox,
    ::testing::Values(
        // Lamp on at 150, nothing wrong, no power-on level since an arc power command.
        StatusCase{"lit", 1, {"Ok", "Yes", "No", "No", "No", "No", "No", "No"}},
        // Off, lamp failure, still at its power-on state.
        StatusCase{"failed", 2, {"Ok", "No", "Yes", "No", "No", "No", "No", "Yes"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ParameterPanel, AnUnansweredStatusLeavesTheStatusBoxAsItWas) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  const auto before = status();
  click(ctl::CloseDeviceParameters);
  gear(8).setIgnoredQuery(144);
  dblClickLight(kDevice8);
  EXPECT_EQ(status(), before);
}

TEST_F(ParameterPanel, AMissingMaxLevelShowsTheDeviceReadBefore) {
  ASSERT_TRUE(connect());
  gear(5).setIgnoredQuery(161);
  // Nothing read since start: 0.
  dblClickLight(kDevice5);
  EXPECT_EQ(cell(kGrid, 1, 2), "0");
  // Three attempts went out for the missing answer.
  click(ctl::CloseDeviceParameters);
  dblClickLight(kDevice3);
  EXPECT_EQ(cell(kGrid, 1, 2), "200");
  click(ctl::CloseDeviceParameters);
  dblClickLight(kDevice5);
  EXPECT_EQ(cell(kGrid, 1, 2), "200");
  EXPECT_EQ(cell(kGrid, 1, 3), "20");  // the answered queries are its own
}

TEST_F(ParameterPanel, AGroupOrARootOpensNothing) {
  ASSERT_TRUE(connect());
  clearRequests();
  view.lines.clear();
  dblClick(TreeRoot::Groups, 0);
  dblClick(TreeRoot::Lights, -1);
  dblClick(TreeRoot::Groups, -1);
  EXPECT_FALSE(form.visible(ctl::DeviceParametersPanel));
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(ParameterPanel, OfflineItAsksToConnectAndReadsNothing) {
  clearRequests();
  dblClickLight(kDevice5);
  EXPECT_EQ(questionTexts(), std::vector<std::string>{"Please connect first to bus"});
  EXPECT_TRUE(requests().empty());
  EXPECT_FALSE(form.visible(ctl::DeviceParametersPanel));
}

// The gateway stops answering during the reading (every access times out): the lost gateway's
// line, the tool offline, and no DALI panel over the offline mode; the main panel and the log
// show what happened.
TEST_F(ParameterPanel, AGatewayLostDuringTheReadingOpensNoPanel) {
  ASSERT_TRUE(connect());
  gateway().setWindowMonitor([this](uint8_t, uint8_t, uint8_t, uint8_t) { stopGateway(); });
  dblClickLight(kDevice5);
  gateway().setWindowMonitor(nullptr);
  expectLostWithTheMainPanelShown();
}

TEST_F(ParameterPanel, EmergencyParametersShowOnlyForAnEmergencyUnit) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice12);
  EXPECT_TRUE(form.visible(ctl::OpenEmergency));
  click(ctl::CloseDeviceParameters);
  dblClickLight(kDevice3);
  EXPECT_FALSE(form.visible(ctl::OpenEmergency));
}

struct RowCase {
  int row;
  const char* caption;
  int max;
  int position;  // the slider after selecting the row (its value, held to the range)
};

class RowSelection : public ParameterPanel, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowSelection, SetsTheSliderAndTheCaption) {
  const RowCase& k = GetParam();
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  selectRow(k.row);
  EXPECT_EQ(form.c(ctl::ParameterValueBox).caption, k.caption);
  EXPECT_EQ(form.c(ctl::ParameterSlider).max, k.max);
  EXPECT_EQ(form.position(ctl::ParameterSlider), k.position);
  EXPECT_EQ(form.c(ctl::ParameterValue).caption, std::to_string(k.position));
}

// The slider captions for rows 4 and 5 differ from the grid's own labels. Fade time and fade rate
// end at 15 because each occupies four bits of the shared answer, as in 0x47.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowSelection,
    ::testing::Values(RowCase{1, "Actual Level", 254, 150}, RowCase{2, "Max Level", 254, 240},
                      RowCase{3, "Min Level", 254, 20}, RowCase{4, "Power up Level", 254, 200},
                      RowCase{5, "System Failure", 254, 230}, RowCase{6, "Fade Time", 15, 4},
                      RowCase{7, "Fade Rate", 15, 7}));

TEST_F(ParameterPanel, TheHeaderRowChangesNothing) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  selectRow(6);
  selectRow(0);
  EXPECT_EQ(form.c(ctl::ParameterValueBox).caption, "Fade Time");
  EXPECT_EQ(form.c(ctl::ParameterSlider).max, 15);
}

TEST_F(ParameterPanel, SendCommandOnRow6StoresTheFadeTime) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  selectRow(6);
  form.setPosition(ctl::ParameterSlider, 9);
  EXPECT_EQ(form.c(ctl::ParameterValue).caption, "9");
  clearRequests();
  view.lines.clear();
  click(ctl::SendParameter);
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 0xA3, 9}, {171, 11, 46}}));
  EXPECT_EQ(gear(5).fadeTime(), 9);
  EXPECT_EQ(cell(kGrid, 1, 6), "9");
  EXPECT_EQ(view.lines, std::vector<std::string>{"Node 5 - Sending fade time value"});
}

TEST_F(ParameterPanel, SendCommandOnRow1SetsTheLevelDirectly) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  selectRow(1);
  form.setPosition(ctl::ParameterSlider, 100);
  clearRequests();
  view.lines.clear();
  click(ctl::SendParameter);
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 163, 100}, {171, 10, 100}}));
  // The device fades there with its fade time 4 (2 s).
  elapse(2500);
  EXPECT_EQ(gear(5).actualLevel(), 100);
  EXPECT_EQ(cell(kGrid, 1, 1), "100");
  EXPECT_EQ(view.lines, std::vector<std::string>{"Node 5 - Sending actual level value"});
}

// Covers the rows stored through a register write and a command, apart from row 6, which has its
// own test. Opcodes don't follow row order: row 4 uses 45 and row 5 uses 44.
struct StoreCase {
  int row;
  int opcode;
  int value;
  uint8_t (sim::ControlGear::*stored)() const;
  const char* line;
};

class StoreRows : public ParameterPanel, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreRows, SendCommandStoresTheValueInTheDevice) {
  const StoreCase& k = GetParam();
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  selectRow(k.row);
  form.setPosition(ctl::ParameterSlider, k.value);
  clearRequests();
  view.lines.clear();
  click(ctl::SendParameter);
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 163, k.value}, {171, 11, k.opcode}}));
  EXPECT_EQ((gear(5).*k.stored)(), k.value);
  EXPECT_EQ(view.lines, std::vector<std::string>{k.line});
}

// Each value differs from what gear 5 starts with, so an ignored command fails the test. The
// levels also lie within its initial range of 20 to 240.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoreRows,
    ::testing::Values(
        StoreCase{2, 42, 220, &sim::ControlGear::maxLevel, "Node 5 - Sending maximum level value"},
        StoreCase{3, 43, 30, &sim::ControlGear::minLevel, "Node 5 - Sending minimum level value"},
        StoreCase{4, 45, 180, &sim::ControlGear::powerOnLevel,
                  "Node 5 - Sending power on level value"},
        StoreCase{5, 44, 210, &sim::ControlGear::systemFailureLevel,
                  "Node 5 - Sending system failure value"},
        StoreCase{7, 47, 3, &sim::ControlGear::fadeRate, "Node 5 - Sending fade rate value"}));

TEST_F(ParameterPanel, TheGridShowsTheSentValueWhetherOrNotTheDeviceTookIt) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  selectRow(2);
  gear(5).setSilent(true);                      // still acts on commands
  form.setPosition(ctl::ParameterSlider, 250);  // above the physical range the device keeps
  click(ctl::SendParameter);
  EXPECT_EQ(cell(kGrid, 1, 2), "250");
  // Reselecting the row starts from the value shown.
  selectRow(1);
  selectRow(2);
  EXPECT_EQ(form.position(ctl::ParameterSlider), 250);
}

// "Send Command" while the cancel of an earlier operation has not lapsed: the DTR is refused, the
// row's command does not go out (it would store whatever the DTR held), and neither the log nor
// the grid says that a value was sent.
TEST_F(ParameterPanel, ARefusedSendCommandSaysNothingWasSent) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  selectRow(6);
  form.setPosition(ctl::ParameterSlider, 9);
  session.FlagCancel() = 1;  // "Cancel Operation" of an operation a moment ago
  clearRequests();
  view.lines.clear();
  click(ctl::SendParameter);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(view.lines,
            std::vector<std::string>{"Communication operations cancelled. Please wait"});
  EXPECT_EQ(cell(kGrid, 1, 6), "4");
  EXPECT_EQ(gear(5).fadeTime(), 4);
}

TEST_F(ParameterPanel, CloseLeadsBackToTheMainPanelAndTheLog) {
  ASSERT_TRUE(connect());
  dblClickLight(kDevice5);
  click(ctl::CloseDeviceParameters);
  EXPECT_FALSE(form.visible(ctl::DeviceParametersPanel));
  EXPECT_TRUE(form.visible(ctl::TreePanel));
  EXPECT_TRUE(form.visible(ctl::Log));
}

}  // namespace
}  // namespace opstest
