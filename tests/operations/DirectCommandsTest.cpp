// Localize, blink, the "Check Configuration" buttons and the scene list, and the "Test
// Installation" broadcasts, through the whole chain; what the line did is read from the gear.
#include <gtest/gtest.h>

#include "operations/DeviceChain.h"

namespace opstest {
namespace {

using tool::BoxAnswer;
using tool::core::TreeRoot;

// All four gears start at level 100, a level that no on or off command produces. A gear that reads
// 0 or 254 has therefore obeyed a command, and one that still reads 100 was not reached.
sim::LineDescription DirectLine() {
  auto at = [](uint8_t a, std::initializer_list<int> groups) {
    sim::GearConfig g = chain::Chain::Gear(a);
    g.actualLevel = 100;
    // Membership is a 16-bit mask with bit n for group n: {3} gives 0x0008, {1} gives 0x0002, and
    // an empty list leaves the mask as the base gear had it.
    for (int grp : groups) g.groups |= static_cast<uint16_t>(1u << grp);
    return g;
  };
  // Gear 2 gets no group here, and its scene 15 holds 77, a level that the other commands in these
  // tests do not set, so reading 77 can only come from the scene recall.
  sim::GearConfig two = at(2, {});
  two.scenes[15] = 77;
  // Gears 5 and 7 share group 3 while gear 9 sits alone in group 1. A command to group 3 must move
  // two gears and leave gear 9 as it was.
  return chain::Chain::Line({two, at(5, {3}), at(7, {3}), at(9, {1})});
}

class DirectCommands : public DeviceChain {
 protected:
  DirectCommands() : DeviceChain(DirectLine()) {
    for (int a : {2, 5, 7, 9}) addDevice(a);
    addGroup(1);
    addGroup(3);
  }
  // Tree positions: lights 2, 5, 7, 9 at 0..3; groups 1 and 3 at 0 and 1.
  static constexpr int kDevice2 = 0, kDevice5 = 1;
};

struct LocalizeCase {
  const char* what;
  TreeRoot root;
  int position;
  tool::core::Control button;
  // The address byte is twice the short address for a direct level and one more for a command.
  // Device 5 gives 10 with level 254 for on, and 11 with command 0 for off. Group 3 is 0x80 + 2 *
  // 3 = 0x86, and both of its rows send a direct level.
  Request request;
  const char* line;
  std::vector<int> switched;  // gear whose level the command sets
  int level;
};

class LocalizeBox : public DirectCommands, public ::testing::WithParamInterface<LocalizeCase> {};

TEST_P(LocalizeBox, SendsTheFrameLogsTheLineAndTheLightsFollow) {
  const LocalizeCase& k = GetParam();
  ASSERT_TRUE(connect());
  select(k.root, k.position);
  clearRequests();
  view.lines.clear();

  click(k.button);

  EXPECT_EQ(requests(), (std::vector<Request>{k.request}));
  EXPECT_EQ(view.lines, std::vector<std::string>{k.line});
  for (int a : k.switched) EXPECT_EQ(gear(a).actualLevel(), k.level) << "gear " << a;
  // A gear outside the target keeps its level.
  EXPECT_EQ(gear(9).actualLevel(), 100);
  EXPECT_FALSE(session.model().FlagModificado());
  EXPECT_TRUE(form.windowEnabled);
}

INSTANTIATE_TEST_SUITE_P(DeviceAndGroup, LocalizeBox,
                         ::testing::Values(LocalizeCase{"device 5 on",
                                                        TreeRoot::Lights,
                                                        1,
                                                        ctl::LocalizeOn,
                                                        {170, 10, 254},
                                                        "Node 5 - Switch on",
                                                        {5},
                                                        254},
                                           LocalizeCase{"device 5 off",
                                                        TreeRoot::Lights,
                                                        1,
                                                        ctl::LocalizeOff,
                                                        {170, 11, 0},
                                                        "Node 5 - Switch off",
                                                        {5},
                                                        0},
                                           LocalizeCase{"group 3 on",
                                                        TreeRoot::Groups,
                                                        1,
                                                        ctl::LocalizeOn,
                                                        {170, 0x86, 254},
                                                        "Group 3 - Switch on",
                                                        {5, 7},
                                                        254},
                                           LocalizeCase{"group 3 off",
                                                        TreeRoot::Groups,
                                                        1,
                                                        ctl::LocalizeOff,
                                                        {170, 0x86, 0},
                                                        "Group 3 - Switch off",
                                                        {5, 7},
                                                        0}),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST_F(DirectCommands, OffWhileOfflineAsksOnceAndWorksAfterConnecting) {
  selectLight(kDevice5);
  clearRequests();
  click(ctl::LocalizeOff);
  EXPECT_EQ(questionTexts(), std::vector<std::string>{"Please connect first to bus"});
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(gear(5).actualLevel(), 100);

  ASSERT_TRUE(connect());
  selectLight(kDevice5);
  click(ctl::LocalizeOff);
  EXPECT_EQ(questionTexts().size(), 1u);
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 11, 0}}));
  EXPECT_EQ(gear(5).actualLevel(), 0);
}

TEST_F(DirectCommands, AClickDuringItsOwnExchangeIsSkipped) {
  ASSERT_TRUE(connect());
  selectLight(kDevice5);
  clearRequests();
  // The events that run between the exchange's round trips bring a second click on "On".
  int clicks = 0;
  view.onProcessEvents = [&] {
    if (clicks++ == 0) click(ctl::LocalizeOn);
  };
  click(ctl::LocalizeOn);
  view.onProcessEvents = nullptr;
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 10, 254}}));
  EXPECT_EQ(view.lines.back(), "Node 5 - Switch on");
}

// ---- blink ------------------------------------------------------------------------------------

TEST_F(DirectCommands, BlinkAlternatesOffAndOnEveryTwoSecondsWhileTheItemPanelShows) {
  ASSERT_TRUE(connect());
  selectLight(kDevice5);
  click(ctl::Blink);
  EXPECT_EQ(form.c(ctl::Blink).caption, "Blink Off");
  clearRequests();
  // From the first blink frame on, sampled half-way between two Timer5 ticks.
  while (requests().empty()) elapse(kPollMs);
  elapseClock(1000);
  std::vector<int> levels{gear(5).actualLevel()};
  for (int tick = 0; tick < 3; ++tick) {
    elapseClock(2000);
    levels.push_back(gear(5).actualLevel());
  }
  // Odd ticks switch off, even ticks on: the light alternates as the installer looks for it.
  const auto reqs = requests();
  ASSERT_EQ(reqs.size(), 4u);
  for (std::size_t i = 1; i < reqs.size(); ++i) EXPECT_NE(reqs[i], reqs[i - 1]);
  for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_NE(levels[i], levels[i - 1]);
  for (int level : levels) EXPECT_TRUE(level == 0 || level == 254) << level;
}

TEST_F(DirectCommands, BlinkWithTheItemPanelHiddenSendsNothing) {
  ASSERT_TRUE(connect());
  selectLight(kDevice5);
  click(ctl::Blink);
  select(TreeRoot::Lights, -1);  // the root hides the item panel
  ASSERT_FALSE(form.visible(ctl::ItemPanel));
  clearRequests();
  elapse(8000);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(gear(5).actualLevel(), 100);
}

TEST_F(DirectCommands, BlinkToggledBackStopsAtTheNextTick) {
  ASSERT_TRUE(connect());
  selectLight(kDevice5);
  click(ctl::Blink);
  elapse(4000);
  click(ctl::Blink);
  EXPECT_EQ(form.c(ctl::Blink).caption, "Blink On");
  clearRequests();
  const int level = gear(5).actualLevel();
  elapse(6000);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(gear(5).actualLevel(), level);
}

TEST_F(DirectCommands, BlinkEndsWhenTheToolGoesOfflineInsteadOfAskingEveryTick) {
  ASSERT_TRUE(connect());
  selectLight(kDevice5);
  click(ctl::Blink);
  click(ctl::Connect);  // disconnect: the item panel stays, the Localize box is hidden
  ASSERT_FALSE(session.state.FlagOnline);
  ASSERT_TRUE(form.visible(ctl::ItemPanel));
  clearRequests();
  elapse(6000);
  EXPECT_TRUE(view.questions.empty());
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(form.c(ctl::Blink).caption, "Blink On");
}

// ---- Check Configuration and the scene list ----------------------------------------------------

struct CheckCase {
  tool::core::Control button;
  int opcode;
  const char* logText;
  // Chosen per command so that the result differs from the start: a step from 100 ends at 101 or
  // 99, and switching off by a step needs a lamp that is at its minimum.
  int startLevel;
  int levelAfter;  // -1: not looked at
};

class CheckConfiguration : public DirectCommands,
                           public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckConfiguration, SendsItsCommandToTheDeviceAndLogs) {
  const CheckCase& k = GetParam();
  ASSERT_TRUE(connect());
  selectLight(kDevice2);
  // From a known level, so that the command's effect shows on the gear.
  (void)loop.run(session.Send(
      session.Frame(tool::cmd::ArcPower(2, static_cast<uint8_t>(k.startLevel))), true));
  clearRequests();
  view.lines.clear();

  click(k.button);

  EXPECT_EQ(requests(), (std::vector<Request>{{170, 5, k.opcode}}));
  EXPECT_EQ(view.lines, std::vector<std::string>{std::string("Node 2") + k.logText});
  if (k.levelAfter >= 0) {
    EXPECT_EQ(gear(2).actualLevel(), k.levelAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, CheckConfiguration,
    ::testing::Values(CheckCase{ctl::CheckOff, 0, " - Sending off", 100, 0},
                      CheckCase{ctl::CheckDimBrighter, 1, " - Sending brigtem", 100, -1},
                      CheckCase{ctl::CheckDimDarker, 2, " - Sending dim", 100, -1},
                      CheckCase{ctl::CheckMaximumLevel, 5, " - Sending maximum level", 100, 254},
                      CheckCase{ctl::CheckStepBrighter, 3, " - Sending step brighter", 100, 101},
                      CheckCase{ctl::CheckStepDarker, 4, " - Sending step darker", 100, 99},
                      CheckCase{ctl::CheckMinimumLevel, 6, " - Sending minium level", 100, 1},
                      CheckCase{ctl::CheckMinimumStepBrighter, 8,
                                " - Sending minimum level + step brigther", 0, 1},
                      CheckCase{ctl::CheckStepDarkerOff, 7, " - Sending step darker + Off", 1, 0}),
    [](const auto& info) { return std::string(info.param.button.name()); });

TEST_F(DirectCommands, RecallScene15OnDevice2) {
  ASSERT_TRUE(connect());
  selectLight(kDevice2);
  clearRequests();
  view.lines.clear();
  ASSERT_EQ(form.c(ctl::RecallSceneList).items.size(), 16u);
  EXPECT_EQ(form.c(ctl::RecallSceneList).items[15], "Recall Scene 15");
  choose(ctl::RecallSceneList, 15);
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 5, 31}}));
  EXPECT_EQ(view.lines, std::vector<std::string>{"Node 2 - recall scene 15"});
  EXPECT_EQ(gear(2).actualLevel(), 77);
}

// ---- Test Installation -------------------------------------------------------------------------

TEST_F(DirectCommands, BroadcastButtonsReachEveryGearWithOneAttempt) {
  ASSERT_TRUE(connect());
  select(TreeRoot::Lights, -1);
  // Commands draw no acknowledgement here: a frame with the restore flag would go out three
  // times, the broadcasts once.
  gateway().settings().commandAck = sim::CommandAck::NoAnswer;
  clearRequests();
  view.lines.clear();
  click(ctl::BroadcastMaximumLevel);
  for (int a : {2, 5, 7, 9}) EXPECT_EQ(gear(a).actualLevel(), 254) << a;
  click(ctl::BroadcastOff);
  for (int a : {2, 5, 7, 9}) EXPECT_EQ(gear(a).actualLevel(), 0) << a;
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 0xFF, 5}, {170, 0xFF, 0}}));
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Broadcast ON", "Broadcast OFF"}));
}

struct DimCase {
  int position;
  const char* line;
};

class BroadcastDim : public DirectCommands, public ::testing::WithParamInterface<DimCase> {};

TEST_P(BroadcastDim, LogsThePercentageAndSetsEveryGear) {
  const DimCase& k = GetParam();
  ASSERT_TRUE(connect());
  select(TreeRoot::Lights, -1);
  clearRequests();
  view.lines.clear();
  setPosition(ctl::BroadcastDimmer, k.position);
  EXPECT_EQ(view.lines, std::vector<std::string>{k.line});
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 0xFE, k.position}}));
  for (int a : {2, 5, 7, 9}) EXPECT_EQ(gear(a).actualLevel(), k.position) << a;
}

INSTANTIATE_TEST_SUITE_P(Positions, BroadcastDim,
                         ::testing::Values(DimCase{254, "Broadcast Dimm: 100%"},
                                           DimCase{127, "Broadcast Dimm: 50%"},
                                           DimCase{1, "Broadcast Dimm: 0%"}));

// The user drags while a level is on its way: what the slider shows when the frame returns goes
// out next, once, so the gear end at the level the slider shows.
struct DragCase {
  const char* what;
  int first;
  std::vector<std::pair<int, int>> moves;  // while the gateway carries out frame n: a position
  std::vector<int> sent;
};

class SliderDrag : public DirectCommands, public ::testing::WithParamInterface<DragCase> {};

TEST_P(SliderDrag, TheLastPositionReachedWhileAFrameIsOutIsSentWhenItReturns) {
  const DragCase& k = GetParam();
  ASSERT_TRUE(connect());
  select(TreeRoot::Lights, -1);
  clearRequests();
  view.lines.clear();
  int carried = 0;
  bool usableMeanwhile = true;
  gateway().setWindowMonitor([&](uint8_t, uint8_t, uint8_t, uint8_t) {
    ++carried;
    // The slider stays usable while its own level goes out; everything else waits.
    usableMeanwhile = usableMeanwhile && form.acts(ctl::BroadcastDimmer) &&
                      !form.acts(ctl::BroadcastMaximumLevel);
    for (const auto& [during, position] : k.moves)
      if (during == carried) form.setPosition(ctl::BroadcastDimmer, position);
  });
  setPosition(ctl::BroadcastDimmer, k.first);
  gateway().setWindowMonitor(nullptr);

  std::vector<Request> frames;
  std::vector<std::string> lines;
  for (int p : k.sent) {
    frames.push_back({170, 0xFE, p});
    lines.push_back("Broadcast Dimm: " + std::to_string(p * 100 / 254) + "%");
  }
  EXPECT_EQ(requests(), frames);
  EXPECT_EQ(view.lines, lines);
  EXPECT_TRUE(usableMeanwhile);
  for (int a : {2, 5, 7, 9})
    EXPECT_EQ(gear(a).actualLevel(), form.position(ctl::BroadcastDimmer)) << a;
  // The first move after the end goes out at once.
  clearRequests();
  setPosition(ctl::BroadcastDimmer, 33);
  EXPECT_EQ(requests(), (std::vector<Request>{{170, 0xFE, 33}}));
}

INSTANTIATE_TEST_SUITE_P(
    Drags, SliderDrag,
    ::testing::Values(
        // End, then Home while the first level is out: the gear go to 0, as the slider shows.
        DragCase{"EndThenHome", 254, {{1, 0}}, {254, 0}},
        // Three positions while the first frame is out: only the last follows it.
        DragCase{"ThreeMovesDuringOneFrame", 60, {{1, 70}, {1, 80}, {1, 90}}, {60, 90}},
        // A move during each frame: each goes out after the one before.
        DragCase{"AMoveDuringEachFrame", 60, {{1, 70}, {2, 80}}, {60, 70, 80}},
        // Back to the position on its way: nothing more goes out.
        DragCase{"BackToThePositionSent", 60, {{1, 90}, {1, 60}}, {60}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DirectCommands, BroadcastOfflineAsksToConnect) {
  click(ctl::BroadcastMaximumLevel);
  EXPECT_EQ(questionTexts(), std::vector<std::string>{"Please connect first to bus"});
  EXPECT_TRUE(requests().empty());
}

TEST_F(DirectCommands, WithTheFrameTraceOnLocalizeTracesAndTheBroadcastsDoNot) {
  ASSERT_TRUE(connect());
  session.transaction().FrameTrace = true;
  selectLight(kDevice5);
  view.lines.clear();
  click(ctl::LocalizeOn);
  click(ctl::CheckOff);
  select(TreeRoot::Lights, -1);
  click(ctl::BroadcastOff);
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{"-> D: 255-> C: 170 D1: 10 D2: 254", "Node 5 - Switch on",
                                      "-> D: 255-> C: 170 D1: 11 D2: 0", "Node 5 - Sending off",
                                      "Broadcast OFF"}));
}

}  // namespace
}  // namespace opstest
