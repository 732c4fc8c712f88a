// New Initialization ("Reset") through the whole chain: the probe, the fast search, and the
// standard search with its line reset, passes of search steps, storing, cancel and the
// reconciliation with the project as it stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commissioning/CommissioningChain.h"

namespace commissioningtest {
namespace {

namespace text = tool::commissioning::text;

constexpr WindowFrame kProbe{172, 18, 52};
constexpr WindowFrame kTerminate{171, 0xA1, 0x00};

using NewInitialization = CommissioningChain;

TEST_F(NewInitialization, EmptyLineSearchesSixPassesAndOffersEveryPreviousDeviceForDeletion) {
  addDevice(3);
  addDevice(7, 6);
  addGroup(2);
  useLine({});
  answer({BoxAnswer::Ok, BoxAnswer::Yes, BoxAnswer::No});
  click(ctl::NewInitialization);

  EXPECT_EQ(questions(), (std::vector<std::string>{
                             std::string(text::kAskInitialize),
                             "Node 3 present in previus project but not detected, delete?",
                             "Node 7 present in previus project but not detected, delete?"}));
  std::vector<std::string> expected{std::string(text::kStandard), std::string(text::kInitializing)};
  expected.insert(expected.end(), 6, "Searching...");
  expected.emplace_back(text::kSearchComplete);
  // What the answers did: one of the two devices left the project.
  expected.emplace_back("Nodes removed from the project: 1 of 2");
  EXPECT_EQ(view.lines, expected);
  // Probe, 21 reset rows, one COMPARE step (4 frames) per pass, the closing TERMINATE.
  ASSERT_EQ(frames.frames.size(), 1u + 21 + 6 * 4 + 1);
  EXPECT_EQ(frames.frames.front(), kProbe);
  EXPECT_EQ(frames.frames.back(), kTerminate);
  // Yes took device 3 out, No kept device 7; the group came back untouched.
  EXPECT_EQ(devices(), (std::vector<int>{7}));
  EXPECT_EQ(rec(3).Changed, 1);
  EXPECT_EQ(rec(7).DeviceType, 6);
  EXPECT_EQ(rec(66).Address, 2);
  EXPECT_EQ(form.tree.lights, (std::vector<std::string>{"DALI Led Module (A7)"}));
  EXPECT_TRUE(model().FlagModificado());
  EXPECT_FALSE(view.cancelVisible);
  EXPECT_FALSE(session.transaction().progressVisible());
  EXPECT_EQ(session.transaction().progressPosition(), 0);
}

TEST_F(NewInitialization, TwoGearAreFoundInTheOrderOfTheirRandomAddresses) {
  useLine({New(0x800000, 6), New(0x100000, 1)});
  PinRandomAddresses(gateway(), {0x800000, 0x100000});
  click(ctl::NewInitialization);

  std::vector<std::string> expected{std::string(text::kStandard),
                                    std::string(text::kInitializing),
                                    "Searching...",
                                    "Node found in position 0",
                                    "Searching...",
                                    "Node found in position 1",
                                    "Searching..."};
  expected.insert(expected.end(), 5, "Searching...");
  expected.emplace_back(text::kSearchComplete);
  expected.emplace_back("Nodes added to the project: 2 of 2");
  EXPECT_EQ(view.lines, expected);
  // The lower random address got 0.
  EXPECT_EQ(lineAddress(1), 0);
  EXPECT_EQ(lineAddress(0), 1);
  EXPECT_FALSE(gateway().line().gear(0).initialising());
  EXPECT_EQ(questions(),
            (std::vector<std::string>{std::string(text::kAskInitialize),
                                      "Node 0 detected but not present in previus project, add?",
                                      "Node 1 detected but not present in previus project, add?"}));
  EXPECT_EQ(devices(), (std::vector<int>{0, 1}));
  EXPECT_EQ(rec(0).DeviceType, 1);
  EXPECT_EQ(rec(1).DeviceType, 6);
  EXPECT_EQ(form.tree.lights,
            (std::vector<std::string>{"DALI Emergency Balast (A0)", "DALI Led Module (A1)"}));
}

// The descent ends one below the lowest random address; the successor is set with the bytes the
// +1 changed, and that is what precedes PROGRAM SHORT ADDRESS.
struct DescentCase {
  std::string name;
  uint32_t random;
  std::vector<WindowFrame> successor;
  std::size_t stepFrames;  // the step that finds the gear, with its type query
};
void PrintTo(const DescentCase& c, std::ostream* os) {
  *os << c.name;
}

class Descent : public NewInitialization, public ::testing::WithParamInterface<DescentCase> {};

TEST_P(Descent, SetsTheSuccessorBeforeProgrammingTheGear) {
  const DescentCase& c = GetParam();
  useLine({New(c.random)});
  PinRandomAddresses(gateway(), {c.random});
  click(ctl::NewInitialization);

  ASSERT_EQ(logged("Node found in position 0"), 1);
  const std::size_t program = frames.find(0xB7);
  ASSERT_LT(program, frames.frames.size());
  std::size_t lastCompare = 0;
  for (std::size_t i = 0; i < program; ++i)
    if (frames.frames[i].d1 == 0xA9) lastCompare = i;
  const auto first = frames.frames.begin();
  const std::vector<WindowFrame> successor(first + static_cast<std::ptrdiff_t>(lastCompare + 1),
                                           first + static_cast<std::ptrdiff_t>(program));
  EXPECT_EQ(successor, c.successor);
  EXPECT_EQ(frames.frames[program], (WindowFrame{170, 0xB7, 0x01}));
  EXPECT_EQ(lineAddress(0), 0);
  // Probe, reset, the step, the empty step that ends pass 1, five empty passes, TERMINATE.
  EXPECT_EQ(frames.frames.size(), std::size_t{1 + 21 + 4 + 20 + 1} + c.stepFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Descent,
    ::testing::Values(DescentCase{"Random050301", 0x050301, {{170, 0xB5, 0x01}}, 61},
                      DescentCase{"Random050300",
                                  0x050300,
                                  {{170, 0xB5, 0x00}, {170, 0xB3, 0x03}, {170, 0xB1, 0x05}},
                                  63},
                      DescentCase{"Random010000",
                                  0x010000,
                                  {{170, 0xB5, 0x00}, {170, 0xB3, 0x00}, {170, 0xB1, 0x01}},
                                  63}),
    [](const auto& info) { return info.param.name; });

TEST_F(NewInitialization, GearThatDoesNotAnswerItsAddressQueryIsRandomisedAndFoundAgain) {
  useLine({New(0x123456, 4)});
  // The gear keeps quiet from its first PROGRAM SHORT ADDRESS until the RANDOMISE that follows.
  bool programmed = false;
  gateway().line().setMonitor([&](uint8_t first, uint8_t second, const sim::BackwardFrame&) {
    sim::ControlGear& g = gateway().line().gear(0);
    if (first == 0xB7 && !programmed) {
      programmed = true;
      g.setSilent(true);
    } else if (first == 0xA7 && second == 0x00) {
      g.setSilent(false);
    }
  });
  click(ctl::NewInitialization);

  const std::size_t query = frames.find(0xBB);
  ASSERT_LT(query + 1, frames.frames.size());
  EXPECT_EQ(frames.frames[query + 1], (WindowFrame{171, 0xA7, 0x00}));
  // The address was not used up: the gear got 0 in the next step.
  EXPECT_EQ(logged("Node found in position 0"), 1);
  EXPECT_EQ(logged("Node found in position 1"), 0);
  EXPECT_EQ(lineAddress(0), 0);
  EXPECT_EQ(logged("Searching..."), 3 + 5);
  EXPECT_EQ(devices(), (std::vector<int>{0}));
  EXPECT_EQ(rec(0).DeviceType, 4);
}

TEST_F(NewInitialization, DeviceWhoseTypeQueryIsNotAnsweredIsStoredAsABallast) {
  sim::GearConfig g = New(0x400000, 6);
  g.ignoredQuery = 153;
  useLine({g});
  click(ctl::NewInitialization);
  EXPECT_EQ(devices(), (std::vector<int>{0}));
  EXPECT_EQ(rec(0).DeviceType, 0);
  EXPECT_EQ(form.tree.lights, (std::vector<std::string>{"DALI Balast (A0)"}));
}

// Cancel while the first step descends: the first transaction after the click is refused with
// its line and the rest of the step goes nowhere and says nothing, nothing is stored, no TERMINATE
// reaches the line, and the reconciliation offers to delete what the project held.
TEST_F(NewInitialization, CancelDuringTheFirstDescent) {
  addDevice(5);
  useLine({New(0x300000), New(0x700000)});
  bool armed = false;
  frames.onFrame = [&](const WindowFrame& f) {
    // The third SEARCHADDRH: the trial of bit 0x40 in the high byte.
    if (f.d1 == 0xB1 && frames.countD1(0xB1) == 3) armed = true;
  };
  view.onProcessEvents = [&] {
    if (armed) {
      armed = false;
      click(ctl::CancelOperation);
    }
  };
  click(ctl::NewInitialization);

  const std::size_t cancelledAt = frames.frames.size();
  // COMPARE was refused; SEARCHADDRH, SEARCHADDRM, SEARCHADDRL, PROGRAM SHORT ADDRESS, QUERY
  // SHORT ADDRESS, RANDOMISE and the closing TERMINATE did not go out either.
  EXPECT_EQ(logged(kRefused), 1);
  ASSERT_GE(view.lines.size(), 2u);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kCancelled);
  EXPECT_EQ(view.lines.back(), "Nodes removed from the project: 1 of 1");
  EXPECT_EQ(logged("Node found in position 0"), 0);
  EXPECT_EQ(frames.frames.back(), (WindowFrame{170, 0xB1, 0x40}));
  EXPECT_EQ(frames.count(171, 0xA1), 0u);
  EXPECT_EQ(frames.frames.size(), cancelledAt);
  EXPECT_EQ(questions(), (std::vector<std::string>{
                             std::string(text::kAskInitialize),
                             "Node 5 present in previus project but not detected, delete?"}));
  EXPECT_TRUE(devices().empty());
  EXPECT_FALSE(view.cancelVisible);
}

// A cancel of an earlier operation that has not lapsed yet refuses the probe: the standard
// search runs (and clears the flag), although this gateway could search by itself.
TEST_F(NewInitialization, ProbeRefusedByAPendingCancelLeadsToTheStandardSearch) {
  sim::LineDescription line = Line({New(0x222222)});
  line.gateway.fastSearch = true;
  gateway().load(line);
  session.transaction().CancelOperation();
  click(ctl::NewInitialization);

  ASSERT_GE(view.lines.size(), 2u);
  EXPECT_EQ(view.lines[0], kRefused);
  EXPECT_EQ(view.lines[1], text::kStandard);
  EXPECT_EQ(frames.count(172, 18), 0u);
  EXPECT_EQ(frames.count(173, 18), 0u);
  EXPECT_EQ(logged("Node found in position 0"), 1);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kSearchComplete);
  EXPECT_EQ(view.lines.back(), "Nodes added to the project: 1 of 1");
}

// The gateway's own search: polls with a 1000 ms wait after each until it reports the end, or
// 76 of them; then the unconfirmed detection reads the line back.
struct FastCase {
  std::string name;
  int64_t frameMs;  // the gateway's bus time per frame of its search
  std::size_t polls;
};
void PrintTo(const FastCase& c, std::ostream* os) {
  *os << c.name;
}

class FastSearch : public NewInitialization, public ::testing::WithParamInterface<FastCase> {};

TEST_P(FastSearch, PollsThenDetects) {
  sim::LineDescription line = Line({New(0x300000, 6), New(0x100000), New(0x200000, 1)});
  line.gateway.fastSearch = true;
  line.gateway.fastSearchFrameMs = GetParam().frameMs;
  gateway().load(line);
  std::vector<int64_t> pollTimes;
  frames.onFrame = [&](const WindowFrame& f) {
    if (f.c == 173) pollTimes.push_back(clock.nowMs());
  };
  click(ctl::NewInitialization);

  EXPECT_EQ(frames.frames.front(), kProbe);
  ASSERT_EQ(pollTimes.size(), GetParam().polls);
  for (std::size_t i = 1; i < pollTimes.size(); ++i)
    EXPECT_GE(pollTimes[i] - pollTimes[i - 1], 1000 + 160);
  ASSERT_GE(view.lines.size(), 3u);
  EXPECT_EQ(view.lines[0], text::kFastSupported);
  EXPECT_EQ(view.lines[1], text::kFastEnd);
  EXPECT_EQ(view.lines[2], text::kDetecting);
  // The detection asked no question of its own; it found the three gear the gateway addressed
  // and stopped after the fourth address without answer.
  const std::vector<std::string> asked = questions();
  EXPECT_EQ(asked.front(), text::kAskInitialize);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string(text::kAskDetect)), 0);
  EXPECT_EQ(devices(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kDetectionComplete);
  EXPECT_EQ(view.lines.back(), "Nodes added to the project: 3 of 3");
  const WindowFrame lastQuery = frames.frames.back();
  EXPECT_EQ(lastQuery, (WindowFrame{170, tool::dali::ShortAddressCommand(6), 0x99}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FastSearch,
                         ::testing::Values(FastCase{"EndOnTheFirstPoll", 0, 1},
                                           FastCase{"NoEndReport", 1'000'000, 76}),
                         [](const auto& info) { return info.param.name; });

// More gear than short addresses: 64 are stored, the 65th is left without an address and the
// search ends with the extension's line.
TEST_F(NewInitialization, SixtyFifthGearEndsTheSearch) {
  std::vector<sim::GearConfig> gear;
  std::vector<uint32_t> randoms;
  for (uint32_t i = 0; i < 65; ++i) {
    randoms.push_back(0x010101 * (i + 1));
    gear.push_back(New(randoms.back()));
  }
  useLine(gear);
  PinRandomAddresses(gateway(), randoms);
  click(ctl::NewInitialization);

  EXPECT_EQ(logged("Node found in position 63"), 1);
  EXPECT_EQ(logged("Node found in position 64"), 0);
  // The gear left without an address is told in one line after the end line.
  ASSERT_GE(view.lines.size(), 4u);
  // The two lines that always come together, then the search's own, then the reconciliation's.
  EXPECT_EQ(view.lines[view.lines.size() - 4], text::kMaxNodes);
  EXPECT_EQ(view.lines[view.lines.size() - 3], text::kSearchComplete);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kNodesLeft);
  EXPECT_EQ(view.lines.back(), "Nodes added to the project: 64 of 64");
  EXPECT_EQ(devices().size(), 64u);
  // The gear with the highest random address was programmed with 0xFF: no short address.
  EXPECT_EQ(lineAddress(64), 0xFF);
  EXPECT_EQ(lineAddress(63), 63);
  EXPECT_EQ(frames.count(170, 0xB7), 65u);
  EXPECT_EQ(frames.frames[frames.frames.size() - 1], kTerminate);
}

// A full line on a slow line outlasts the 15 minutes an INITIALISE keeps the gear in the search:
// a step that starts 12 minutes after the last INITIALISE first sends INITIALISE to the gear
// without a short address, so every gear is found at any pace up to 400 ms per transaction.
TEST_F(NewInitialization, AFullLineIsAddressedAtAnyPaceThroughTheRenewedInitialiseWindow) {
  constexpr WindowFrame kInitialiseUnaddressed{171, 0xA5, 0xFF};
  constexpr WindowFrame kSearchL{170, 0xB5, 0xFF};
  struct Case {
    Control button;
    int64_t latencyMs;
    std::size_t refreshes;
  };
  const Case cases[] = {{ctl::NewInitialization, 160, 0},
                        {ctl::NewInitialization, 240, 1},
                        {ctl::NewInitialization, 400, 2},
                        {ctl::SystemExtension, 400, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button.name()) + " at " + std::to_string(c.latencyMs) + " ms");
    model().ResetTable();
    model().CopyTableToPrevious();
    std::vector<sim::GearConfig> gear;
    for (uint32_t i = 0; i < 64; ++i) gear.push_back(New(0x020301 * (i + 1)));
    useLine(gear);
    gateway().settings().latencyMs = c.latencyMs;
    frames.frames.clear();
    std::vector<int64_t> at;  // when each frame reached the gateway
    frames.onFrame = [&](const WindowFrame&) { at.push_back(clock.nowMs()); };
    view.lines.clear();
    click(c.button);
    frames.onFrame = nullptr;

    EXPECT_EQ(devices().size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_NE(lineAddress(i), 0xFF) << "gear " << i;
    EXPECT_EQ(logged(text::kNodesLeft), 0);
    EXPECT_EQ(view.lines[view.lines.size() - 2], text::kSearchComplete);
    EXPECT_EQ(view.lines.back(), "Nodes added to the project: 64 of 64");
    // Every INITIALISE after the first one comes at the start of a step, 12 to 15 minutes after
    // the one before it.
    std::vector<std::size_t> initialise;
    for (std::size_t i = 0; i < frames.frames.size(); ++i)
      if (frames.frames[i].c == 171 && frames.frames[i].d1 == 0xA5) initialise.push_back(i);
    ASSERT_EQ(initialise.size(), c.refreshes + 1);
    for (std::size_t k = 1; k < initialise.size(); ++k) {
      const std::size_t i = initialise[k];
      EXPECT_EQ(frames.frames[i], kInitialiseUnaddressed);
      ASSERT_LT(i + 1, frames.frames.size());
      EXPECT_EQ(frames.frames[i + 1], kSearchL);
      const int64_t since = at[i] - at[initialise[k - 1]];
      EXPECT_GE(since, 12 * 60 * 1000);
      EXPECT_LT(since, 15 * 60 * 1000);
    }
  }
}

// At a pace where one step outlasts the window no step can isolate a gear: the search stops
// and says that gear were left without an address.
TEST_F(NewInitialization, AStepThatOutlastsTheWindowEndsTheSearchAndSaysGearAreLeft) {
  useLine({New(0x100000), New(0x200000)});
  PinRandomAddresses(gateway(), {0x100000, 0x200000});
  gateway().settings().latencyMs = 20000;
  click(ctl::NewInitialization);
  ASSERT_GE(view.lines.size(), 2u);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kSearchComplete);
  EXPECT_EQ(view.lines.back(), text::kNodesLeft);
  EXPECT_EQ(lineAddress(0), 0xFF);
  EXPECT_EQ(lineAddress(1), 0xFF);
}

// Detect, Reset and Expand stay enabled while a search runs; a click on one of them between two
// exchanges must not start a second operation inside the first.
TEST_F(NewInitialization, ClicksOnTheOtherOperationsWhileSearchingDoNothing) {
  useLine({New(0x123456)});
  PinRandomAddresses(gateway(), {0x123456});
  int clicks = 0;
  view.onProcessEvents = [&] {
    if (frames.frames.size() == 30 && clicks == 0) {
      ++clicks;
      for (const Control name : {ctl::Detect, ctl::NewInitialization, ctl::SystemExtension,
                                 ctl::TestSystemExtension, ctl::ApplyAddress})
        click(name);
    }
  };
  click(ctl::NewInitialization);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(logged(std::string(text::kDetecting)), 0);
  EXPECT_EQ(logged(std::string(text::kExtending)), 0);
  EXPECT_EQ(questions().size(), 2u);  // the warning and the one "add?"
  EXPECT_EQ(frames.frames.size(), 1u + 21 + 61 + 4 + 5 * 4 + 1);
  EXPECT_EQ(devices(), (std::vector<int>{0}));
}

TEST_F(NewInitialization, AnswerOtherThanOkSendsNothing) {
  addDevice(4);
  answer({BoxAnswer::Cancel});
  click(ctl::NewInitialization);
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_EQ(devices(), (std::vector<int>{4}));
  EXPECT_TRUE(view.lines.empty());
}

}  // namespace
}  // namespace commissioningtest
