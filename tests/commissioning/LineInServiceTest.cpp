// A line in service through the whole chain, with the simulator's line as the oracle: short
// addresses held by several gear found and resolved ("Check addresses", and as part of Detect), a
// failed device replaced by a new gear ("Replace device", and from Detect's questions), and System
// Extension, which gives no address a gear holds on the line. For each case: the log, the frames
// that matter, what every gear holds afterwards, the project, and that the gear outside the case
// were left alone (not addressed once the check's scan was over, their state unchanged).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commissioning/CommissioningChain.h"
#include "sim/LineFile.h"
#include "sim/LineState.h"
#include "tool/commissioning/LineInService.h"

namespace commissioningtest {
namespace {

namespace text = tool::commissioning::text;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;

sim::LineDescription LineFile(const std::string& name) {
  const sim::LoadResult r = sim::LoadLine(std::string(OSMER_SIM_LINES_DIR) + "/" + name);
  EXPECT_TRUE(r.ok) << r.error;
  return r.line;
}

uint16_t GroupsOf(const tool::model::NodeRecord& r) {
  uint16_t g = 0;
  for (int i = 0; i < 16; ++i)
    if (r.GroupMember[i] == 1) g = static_cast<uint16_t>(g | (1u << i));
  return g;
}

class LineInService : public CommissioningChain {
 protected:
  // The project as a session on mixed-10.json left it (Detect and "Recall Groups and scenes"):
  // devices 0..9 with their types, groups and scenes. Device 2 also holds parameters.
  void commissionedProject() {
    for (const sim::GearConfig& g : LineFile("mixed-10.json").gear) {
      addDevice(g.shortAddress, g.deviceType);
      fakes::EditRecord(model(), g.shortAddress, [&](tool::model::NodeRecord& r) {
        for (int i = 0; i < 16; ++i) {
          r.GroupMember[i] = (g.groups >> i) & 1;
          r.SceneLevel[i] = g.scenes[static_cast<std::size_t>(i)];
        }
      });
    }
    fakes::EditRecord(model(), 2, [](tool::model::NodeRecord& r) {
      r.PowerOnLevel = 50;
      r.SwitchOnNewValue = 1;
      r.OnFadeTimes = 0x43;
      r.SwitchOffTime = 6;
    });
    session.RebuildTree();
  }
  void useLineFile(const std::string& name) {
    gateway().load(LineFile(name));
    before = sim::StateOf(gateway().line());
  }
  // The traffic count starts again when the first frame other than a query goes out: the scan
  // of the address check asks every gear; what follows must reach only the gear of the case.
  void countAfterTheScan() {
    frames.onFrame = [this](const WindowFrame& f) {
      if (counting || (f.c == 170 && f.d1 < 0x80)) return;
      counting = true;
      gateway().line().resetTraffic();
    };
  }
  void selectDevice(int a) {
    int position = 0;
    for (int s = 0; s < a; ++s) position += model().isUsed(*Slot::device(s));
    form.select({TreeItemRef{TreeRoot::Lights, position}});
    click(ctl::Tree);
    ASSERT_EQ(model().SelectedSlot, *Slot::device(a));
  }
  sim::ControlGear& gear(std::size_t i) { return gateway().line().gear(i); }
  // Every gear of the line but those listed kept what it held and was not addressed.
  void othersUntouched(const std::vector<std::size_t>& inCase) {
    for (std::size_t i = 0; i < gateway().line().size(); ++i) {
      if (std::find(inCase.begin(), inCase.end(), i) != inCase.end()) continue;
      SCOPED_TRACE("gear " + std::to_string(i));
      EXPECT_EQ(sim::StateOf(gear(i)), before[i]);
      if (counting) {
        EXPECT_FALSE(gear(i).traffic().touched());
      }
    }
  }
  // The project's devices.
  std::vector<int> project() { return devices(); }
  // The frames from the first one that is no query on: each is a special command (the search,
  // INITIALISE of one short address or of the gear without one, DTR) or goes to one of these
  // short addresses; broadcast frames are counted apart.
  void framesReachOnly(const std::vector<uint8_t>& addresses, std::size_t broadcasts) {
    std::size_t from = 0;
    while (from < frames.frames.size() && frames.frames[from].c == 170 &&
           frames.frames[from].d1 < 0x80)
      ++from;
    std::size_t seen = 0;
    for (std::size_t i = from; i < frames.frames.size(); ++i) {
      const WindowFrame& f = frames.frames[i];
      if (f.d1 == 0xFF) {
        ++seen;
        continue;
      }
      if (f.d1 >= 0xA1 && f.d1 <= 0xC1 && (f.d1 & 1) == 1) {
        // INITIALISE only for the addresses of the case, or the gear without one.
        if (f.d1 == 0xA5) {
          const bool ours = f.d2 == 0xFF || std::count(addresses.begin(), addresses.end(),
                                                       static_cast<uint8_t>(f.d2 >> 1)) == 1;
          EXPECT_TRUE(ours) << "INITIALISE " << int(f.d2);
        }
        continue;
      }
      EXPECT_EQ(std::count(addresses.begin(), addresses.end(), static_cast<uint8_t>(f.d1 >> 1)), 1)
          << "frame " << i << " to address " << (f.d1 >> 1);
    }
    EXPECT_EQ(seen, broadcasts);
  }

  std::vector<sim::GearState> before;
  bool counting = false;
};

// ---- duplicates ------------------------------------------------------------------------------

// Gear of a case and the short addresses they hold afterwards (which of them holds which is the
// order their random addresses came in, drawn anew by the count).
struct Held {
  std::vector<std::size_t> gear;
  std::vector<uint8_t> addresses;
};

struct SharedCase {
  std::string name;
  std::string line;
  std::vector<uint8_t> shared;        // the addresses held by several gear
  std::vector<std::string> told;      // the "Address a is held by k gear" lines
  std::vector<Held> after;            // the gear of the case and where they end
  std::vector<int> project;           // the project's devices after
  std::map<int, uint8_t> changed;     // new records -> their Changed mark
  std::vector<std::string> resolved;  // the lines of what was done
};
void PrintTo(const SharedCase& c, std::ostream* os) {
  *os << c.name;
}

class Shared : public LineInService, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(Shared, CheckAddressesFindsAndResolvesThem) {
  const SharedCase& c = GetParam();
  commissionedProject();
  useLineFile(c.line);
  countAfterTheScan();
  // The stale record of the gear that holds address 5 in another installation.
  click(ctl::CheckAddresses);

  for (const std::string& line : c.told) EXPECT_EQ(logged(line), 1) << line;
  EXPECT_EQ(questions(), (std::vector<std::string>{std::string(text::kAskResolve)}));
  for (const std::string& line : c.resolved) EXPECT_EQ(logged(line), 1) << line;
  EXPECT_EQ(view.lines.back(), text::kCheckComplete);
  EXPECT_EQ(logged(std::string(text::kTellApart)), 1);

  std::vector<std::size_t> inCase;
  for (const Held& h : c.after) {
    std::vector<uint8_t> addresses;
    for (std::size_t i : h.gear) {
      inCase.push_back(i);
      addresses.push_back(gear(i).shortAddress());
    }
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, h.addresses) << "gear " << h.gear.front();
  }
  // Every gear of the case kept what it held but its short address and its random address.
  for (std::size_t i : inCase) {
    sim::GearState s = sim::StateOf(gear(i));
    s.shortAddress = before[i].shortAddress;
    s.randomAddress = before[i].randomAddress;
    EXPECT_EQ(s, before[i]) << "gear " << i;
  }
  othersUntouched(inCase);
  // The scan asked each address once, the gear found also their random address; after it, only
  // the addresses of the case were spoken to.
  std::vector<uint8_t> caseAddresses;
  for (const Held& h : c.after)
    caseAddresses.insert(caseAddresses.end(), h.addresses.begin(), h.addresses.end());
  framesReachOnly(caseAddresses, 0);
  // A count and a resolution per shared address: INITIALISE 0AAAAAA1 twice, and no other.
  EXPECT_EQ(frames.count(171, 0xA5), 2 * c.shared.size());
  for (uint8_t a : c.shared)
    EXPECT_EQ(std::count(frames.frames.begin(), frames.frames.end(),
                         WindowFrame{171, 0xA5, static_cast<uint8_t>(2 * a + 1)}),
              2)
        << int(a);
  // No address is held twice any more.
  for (uint8_t a = 0; a < 64; ++a) EXPECT_LE(gateway().line().gearAt(a).size(), 1u) << int(a);

  EXPECT_EQ(project(), c.project);
  for (const auto& [a, mark] : c.changed) {
    EXPECT_EQ(rec(a).Changed, mark) << a;
    EXPECT_EQ(rec(a).DeviceType,
              gateway().line().gearAt(static_cast<uint8_t>(a)).front()->deviceType());
    for (int s = 0; s < 16; ++s) EXPECT_EQ(rec(a).SceneLevel[s], 255);
    EXPECT_EQ(GroupsOf(rec(a)), 0);
  }
  // The records of the project's own devices are as they were.
  EXPECT_EQ(GroupsOf(rec(5)), 1u << 2);
  EXPECT_EQ(GroupsOf(rec(3)), (1u << 1) | (1u << 15));
  EXPECT_TRUE(model().FlagModificado());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shared,
    ::testing::Values(
        // A second LED module at 5 from another installation (groups 7): the project's own gear
        // (groups 2) keeps 5 and its record, the other gets 10, the lowest address free.
        SharedCase{"TwoGearAtAnAddressOfTheProject",
                   "duplicate-2.json",
                   {5},
                   {"Address 5 is held by 2 gear"},
                   {{{5}, {5}}, {{6}, {10}}},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                   {{10, tool::model::ChangedShared(5)}},
                   {"Address 5 kept by one gear, the others moved to 10"}},
        // Three at 3 (their types collide): the LED module with the project's groups keeps 3.
        SharedCase{"ThreeGearTypesCollide",
                   "duplicate-3.json",
                   {3},
                   {"Address 3 is held by 3 gear"},
                   {{{3}, {3}}, {{4, 5}, {10, 11}}},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                   {{10, tool::model::ChangedShared(3)}, {11, tool::model::ChangedShared(3)}},
                   {"Address 3 kept by one gear, the others moved to 10, 11"}},
        // 5 of the project and 12 the project does not use, at once: 12 is taken into the
        // project with the gear found first there.
        SharedCase{"TwoAddressesOneInTheProjectOneNot",
                   "duplicates-two-addresses.json",
                   {5, 12},
                   {"Address 5 is held by 2 gear", "Address 12 is held by 2 gear"},
                   {{{5}, {5}}, {{6}, {10}}, {{11, 12}, {11, 12}}},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                   {{10, tool::model::ChangedShared(5)},
                    {11, tool::model::ChangedShared(12)},
                    {12, tool::model::kChangedEdited}},
                   {"Address 5 kept by one gear, the others moved to 10",
                    "Address 12 kept by one gear, the others moved to 11"}}),
    [](const auto& info) { return info.param.name; });

// The gear the search finds first keeps the address unless another is more like the record: then
// the two change places, selected by their random addresses while the search is still open.
struct FirstCase {
  const char* name;
  uint32_t projectGear, stranger;   // their random addresses (the lower is found first)
  std::vector<uint8_t> programmed;  // the PROGRAM SHORT ADDRESS data, in order
};
class FoundFirst : public LineInService, public ::testing::WithParamInterface<FirstCase> {};

TEST_P(FoundFirst, TheRecordStaysWithTheGearItDescribes) {
  const FirstCase& c = GetParam();
  commissionedProject();
  useLineFile("duplicate-2.json");
  PinRandomAddresses(gateway(),
                     {0x05A311, 0x13B702, 0x2210C4, 0x37E0A9, 0x4400F1, c.projectGear, c.stranger});
  click(ctl::CheckAddresses);
  EXPECT_EQ(gear(5).shortAddress(), 5);
  EXPECT_EQ(gear(6).shortAddress(), 10);
  std::vector<uint8_t> programmed;
  for (const WindowFrame& f : frames.frames)
    if (f.d1 == 0xB7) programmed.push_back(f.d2);
  EXPECT_EQ(programmed, c.programmed);
  EXPECT_EQ(logged("Address 5 kept by one gear, the others moved to 10"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoundFirst,
    ::testing::Values(
        // Found first: it stays, the stranger goes to 10.
        FirstCase{"TheProjectsGear", 0x100000, 0xF00000, {21}},
        // The stranger found first stays at 5 and the project's gear goes to 10; then the two
        // change places: the stranger to 10, the project's gear back to 5.
        FirstCase{"TheStranger", 0xF00000, 0x100000, {21, 21, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineInService, EveryAddressHeldByOneGearSaysSoAndChangesNothing) {
  commissionedProject();
  useLineFile("mixed-10.json");
  const tool::model::ProjectImage image = model().Image();
  click(ctl::CheckAddresses);
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{std::string(text::kChecking), std::string(text::kNoShared),
                                      std::string(text::kCheckComplete)}));
  EXPECT_TRUE(questions().empty());
  // One QUERY DEVICE TYPE per gear and the three random-address queries; three per silent address.
  EXPECT_EQ(frames.frames.size(), 10u * 4 + 54 * 3);
  EXPECT_EQ(sim::StateOf(gateway().line()), before);
  EXPECT_EQ(std::memcmp(&model().Image(), &image, sizeof image), 0);
}

TEST_F(LineInService, NoToTheQuestionLeavesTheLineAsItWas) {
  commissionedProject();
  useLineFile("duplicate-2.json");
  answer({BoxAnswer::No});
  click(ctl::CheckAddresses);
  EXPECT_EQ(logged("Address 5 is held by 2 gear"), 1);
  EXPECT_EQ(logged(std::string(text::kSharedKept)), 1);
  EXPECT_EQ(gateway().line().gearAt(5).size(), 2u);
  EXPECT_EQ(project(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The count's search drew new random addresses for the two gear at 5, and nothing else.
  for (std::size_t i = 0; i < gateway().line().size(); ++i) {
    sim::GearState s = sim::StateOf(gear(i));
    if (i == 5 || i == 6) s.randomAddress = before[i].randomAddress;
    EXPECT_EQ(s, before[i]) << i;
  }
}

// Two new gear from the factory at one address hold one random address (0xFFFFFF) and answer
// every query alike: they draw random addresses first, then they differ.
TEST_F(LineInService, GearThatNeverDrewARandomAddressAreToldApart) {
  for (uint8_t a : {0, 1}) addDevice(a);
  sim::GearConfig first = chain::WholeChain::Gear(1, 6);
  sim::GearConfig second = first;
  second.randomSeed = 77;
  sim::LineDescription line = Line({chain::WholeChain::Gear(0), first, second});
  gateway().load(line);
  click(ctl::CheckAddresses);
  EXPECT_EQ(logged("Address 1 is held by 2 gear"), 1);
  EXPECT_EQ(logged("Address 1 kept by one gear, the others moved to 2"), 1);
  EXPECT_EQ(gear(0).shortAddress(), 0);
  EXPECT_EQ(std::min(gear(1).shortAddress(), gear(2).shortAddress()), 1);
  EXPECT_EQ(std::max(gear(1).shortAddress(), gear(2).shortAddress()), 2);
}

TEST_F(LineInService, DetectResolvesSharedAddressesBeforeItsReconciliation) {
  commissionedProject();
  useLineFile("duplicate-3.json");
  click(ctl::Detect);
  // The detection's question, the resolution's; the gear moved are in the project at once.
  EXPECT_EQ(questions(), (std::vector<std::string>{std::string(text::kAskDetect),
                                                   std::string(text::kAskResolve)}));
  EXPECT_EQ(logged("Address 3 is held by 3 gear"), 1);
  EXPECT_EQ(logged(std::string(text::kDetectionComplete)), 1);
  EXPECT_EQ(project(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(gear(3).shortAddress(), 3);
  EXPECT_EQ(rec(3).DeviceType, 6);
  EXPECT_EQ(GroupsOf(rec(3)), (1u << 1) | (1u << 15));
  EXPECT_EQ(rec(11).DeviceType, 0);
  EXPECT_EQ(form.tree.lights.size(), 12u);
}

// Without the resolution the project's device at a shared address is still found (nothing is
// offered for deletion), and the line stays as it was.
TEST_F(LineInService, DetectWithSharedAddressesLeftAsTheyAre) {
  commissionedProject();
  useLineFile("duplicate-3.json");
  answer({BoxAnswer::Ok, BoxAnswer::No});
  click(ctl::Detect);
  EXPECT_EQ(questions(), (std::vector<std::string>{std::string(text::kAskDetect),
                                                   std::string(text::kAskResolve)}));
  EXPECT_EQ(project(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(gateway().line().gearAt(3).size(), 3u);
}

// ---- replacement -------------------------------------------------------------------------------

struct ReplaceCase {
  std::string name;
  std::string line;
  std::vector<BoxAnswer> answers;       // to the replacement's questions
  std::vector<std::size_t> candidates;  // the new gear: one takes address 2, the others none
  int questions;
};
void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << c.name;
}

class Replacement : public LineInService, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replacement, TheNewGearTakesTheFailedDevicesAddressAndRecord) {
  const ReplaceCase& c = GetParam();
  commissionedProject();
  useLineFile(c.line);
  const tool::model::NodeRecord record = rec(2);
  selectDevice(2);
  view.lines.clear();
  frames.frames.clear();
  gateway().line().resetTraffic();
  counting = true;
  answer(c.answers);
  click(ctl::ReplaceDevice);

  EXPECT_EQ(static_cast<int>(questions().size()), c.questions);
  EXPECT_EQ(view.lines.front(), "Node 2 - Looking for new gear");
  EXPECT_EQ(logged("Node 2 - Sending groups"), 1);
  EXPECT_EQ(logged("Node 2 - Sending scenes"), 1);
  EXPECT_EQ(view.lines.back(),
            "Node 2 - Replaced by the new gear: member of groups 1; levels "
            "for scenes 0, 3");
  // One new gear holds the failed device's address, groups and scenes (the one the installer
  // chose: the candidates come in the order of the random addresses the search drew).
  ASSERT_EQ(gateway().line().gearAt(2).size(), 1u);
  const sim::ControlGear& fresh = *gateway().line().gearAt(2).front();
  EXPECT_EQ(sim::StateOf(fresh).groups, 1u << 1);
  EXPECT_EQ(sim::StateOf(fresh).scenes, before[2].scenes);
  // The failed gear is as it was, the other candidates are without an address again, with what
  // they held.
  EXPECT_EQ(sim::StateOf(gear(2)), before[2]);
  std::vector<std::size_t> inCase{2};
  for (std::size_t i : c.candidates) {
    inCase.push_back(i);
    if (&gear(i) == &fresh) continue;
    sim::GearState s = sim::StateOf(gear(i));
    s.randomAddress = before[i].randomAddress;
    EXPECT_EQ(s, before[i]) << "candidate " << i;
  }
  othersUntouched(inCase);
  // Only address 2 and the gear without one were spoken to; one broadcast, QUERY MISSING SHORT
  // ADDRESS. The search for the candidates opens for the gear without a short address only.
  framesReachOnly({2}, 1);
  EXPECT_EQ(frames.frames.front(), (WindowFrame{170, 0x05, 145}));  // QUERY CONTROL GEAR 2
  EXPECT_EQ(std::count(frames.frames.begin(), frames.frames.end(), WindowFrame{170, 0xFF, 150}), 1);
  // The sixteen group frames and sixteen scene pairs of the record, to address 2.
  EXPECT_EQ(frames.count(171, 0x05) - c.candidates.size() + 1, 16u + 16u);
  tool::model::NodeRecord after = rec(2);
  EXPECT_EQ(after.Changed, tool::model::kChangedReplaced);
  after.Changed = record.Changed;
  EXPECT_EQ(std::memcmp(&after, &record, sizeof record), 0);
  EXPECT_EQ(project(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // "Send changes" knows the new gear: it has nothing to send to it.
  EXPECT_TRUE(session.known().allKnown(2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Replacement,
    ::testing::Values(
        // One candidate: one question.
        ReplaceCase{"OneCandidate", "replacement.json", {BoxAnswer::Ok}, {10}, 1},
        // Two: each blinks at address 2 in turn; the first is not the one, the second is.
        ReplaceCase{"TwoCandidates",
                    "replacement-two-candidates.json",
                    {BoxAnswer::No, BoxAnswer::Yes},
                    {10, 11},
                    2}),
    [](const auto& info) { return info.param.name; });

TEST_F(LineInService, EachCandidateBlinksAtTheAddressBeforeItsQuestion) {
  commissionedProject();
  useLineFile("replacement-two-candidates.json");
  selectDevice(2);
  frames.frames.clear();
  answer({BoxAnswer::No, BoxAnswer::No});
  click(ctl::ReplaceDevice);
  const std::vector<std::string> asked = questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Replace node 2 with the light that just blinked? (new gear 1 of 2)");
  EXPECT_EQ(asked[1], "Replace node 2 with the light that just blinked? (new gear 2 of 2)");
  // Per candidate three times OFF and RECALL MAX LEVEL to address 2.
  const auto sent = [&](WindowFrame f) {
    return std::count(frames.frames.begin(), frames.frames.end(), f);
  };
  EXPECT_EQ(sent({170, 0x05, 0x00}), 6);
  EXPECT_EQ(sent({170, 0x05, 0x05}), 6);
  EXPECT_EQ(logged("Node 2 - Not replaced"), 1);
  // Both answered No: both are without a short address again; the record is unmarked.
  EXPECT_EQ(gear(10).shortAddress(), 0xFF);
  EXPECT_EQ(gear(11).shortAddress(), 0xFF);
  EXPECT_EQ(rec(2).Changed, 0);
  EXPECT_TRUE(gateway().line().gearAt(2).empty());
}

TEST_F(LineInService, ADeviceThatAnswersIsNotReplaced) {
  commissionedProject();
  useLineFile("replacement.json");
  selectDevice(3);
  frames.frames.clear();
  click(ctl::ReplaceDevice);
  EXPECT_EQ(questions(), (std::vector<std::string>{text::Answers(3)}));
  EXPECT_EQ(frames.frames, (std::vector<WindowFrame>{{170, 0x07, 145}}));
  EXPECT_EQ(gear(10).shortAddress(), 0xFF);
}

TEST_F(LineInService, NoNewGearOnTheLineSaysSo) {
  commissionedProject();
  useLineFile("replacement.json");
  gear(10).setFailed(true);
  selectDevice(2);
  view.lines.clear();
  click(ctl::ReplaceDevice);
  EXPECT_TRUE(questions().empty());
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Node 2 - Looking for new gear",
                                                  "Node 2 - No new gear found on the line"}));
  EXPECT_EQ(rec(2).Changed, 0);
}

// Detect finds device 2 silent while a new gear is on the line: its question replaces it, and the
// reconciliation then has nothing to delete.
TEST_F(LineInService, DetectOffersTheReplacementOfADeviceThatNoLongerAnswers) {
  commissionedProject();
  useLineFile("replacement.json");
  click(ctl::Detect);
  EXPECT_EQ(questions(),
            (std::vector<std::string>{std::string(text::kAskDetect), text::AskReplaceMissing(2)}));
  EXPECT_EQ(gear(10).shortAddress(), 2);
  EXPECT_EQ(sim::StateOf(gear(10)).groups, 1u << 1);
  EXPECT_EQ(rec(2).Changed, tool::model::kChangedReplaced);
  EXPECT_EQ(project(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rec(2).PowerOnLevel, 50);
}

// A gateway that leaves its window as written gives the broadcast query back unanswered with its
// first byte 0xFF, which reads like an answered status: without gear that answered YES Detect
// offers no replacement, only the deletion.
TEST_F(LineInService, AWindowLeftAsWrittenIsNoNewGear) {
  for (int a : {0, 1, 2}) addDevice(a);
  sim::LineDescription line = Line({chain::WholeChain::Gear(0), chain::WholeChain::Gear(1)});
  line.gateway.commandAck = sim::CommandAck::LeaveWindow;
  gateway().load(line);
  answer({BoxAnswer::Ok, BoxAnswer::No});
  click(ctl::Detect);
  EXPECT_EQ(questions(), (std::vector<std::string>{
                             std::string(text::kAskDetect),
                             "Node 2 present in previus project but not detected, delete?"}));
}

// A replacement that came with the factory address 0 of a device in use: the duplicate resolution
// keeps 0 for the ballast the project describes and moves the new LED module to 10; the
// replacement then takes it from 10 to 2, and the record 10 goes.
TEST_F(LineInService, AFactoryAddressInUseIsResolvedThenReplaced) {
  commissionedProject();
  useLineFile("factory-address.json");
  click(ctl::CheckAddresses);
  EXPECT_EQ(logged("Address 0 is held by 2 gear"), 1);
  EXPECT_EQ(logged("Address 0 kept by one gear, the others moved to 10"), 1);
  EXPECT_EQ(gear(0).shortAddress(), 0);
  EXPECT_EQ(gear(10).shortAddress(), 10);
  EXPECT_EQ(rec(10).DeviceType, 6);
  EXPECT_EQ(rec(10).Changed, tool::model::ChangedShared(0));

  selectDevice(2);
  view.lines.clear();
  view.questions.clear();
  click(ctl::ReplaceDevice);
  EXPECT_EQ(questions(), (std::vector<std::string>{text::AskReplace(2)}));
  EXPECT_EQ(gear(10).shortAddress(), 2);
  EXPECT_EQ(sim::StateOf(gear(10)).groups, 1u << 1);
  // The ballast at 0 drew a new random address for the count, and kept everything else.
  sim::GearState ballast = sim::StateOf(gear(0));
  ballast.randomAddress = before[0].randomAddress;
  EXPECT_EQ(ballast, before[0]);
  EXPECT_EQ(project(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rec(2).Changed, tool::model::kChangedReplaced);
}

TEST_F(LineInService, CancelWhileACandidateBlinksLeavesItAtTheAddressAndSaysSo) {
  commissionedProject();
  useLineFile("replacement-two-candidates.json");
  selectDevice(2);
  bool cancelled = false;
  frames.onFrame = [&](const WindowFrame& f) {
    if (!cancelled && f == WindowFrame{170, 0x05, 0x00}) cancelled = true;
  };
  view.onProcessEvents = [&] {
    if (cancelled && session.FlagCancel() == 0) click(ctl::CancelOperation);
  };
  click(ctl::ReplaceDevice);
  EXPECT_TRUE(questions().empty());
  EXPECT_EQ(logged("Node 2 - The new gear shown last keeps the address"), 1);
  EXPECT_EQ(logged("Cancelled"), 1);
  EXPECT_EQ(rec(2).Changed, 0);
}

// ---- System Extension ------------------------------------------------------------------------

// The PROGRAM SHORT ADDRESS frames of a run and the frame before each.
std::vector<std::pair<WindowFrame, WindowFrame>> BeforeEachProgram(const FrameRecorder& r) {
  std::vector<std::pair<WindowFrame, WindowFrame>> v;
  for (std::size_t i = 1; i < r.frames.size(); ++i)
    if (r.frames[i].d1 == 0xB7) v.emplace_back(r.frames[i - 1], r.frames[i]);
  return v;
}

// The project agrees with the line: one query per address given, nothing else changes.
TEST_F(LineInService, ExtensionOfALineThatAgreesWithTheProjectCostsOneQueryPerAddress) {
  for (int a : {0, 1, 3}) addDevice(a);
  useLineFile("extension.json");
  click(ctl::SystemExtension);
  const auto programs = BeforeEachProgram(frames);
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].first, (WindowFrame{170, 0x05, 0x99}));  // QUERY DEVICE TYPE 2
  EXPECT_EQ(programs[0].second, (WindowFrame{170, 0xB7, 0x05}));
  EXPECT_EQ(programs[1].first, (WindowFrame{170, 0x09, 0x99}));  // QUERY DEVICE TYPE 4
  EXPECT_EQ(programs[1].second, (WindowFrame{170, 0xB7, 0x09}));
  // As the extension always ran: preparation 3, a first pass that finds both gear (RANDOMISE, a
  // step of 61 with the type query after the WITHDRAW for each, the last step 4), five passes
  // that find none (5 each), the closing TERMINATE; and the two queries.
  EXPECT_EQ(frames.frames.size(), 3u + (1 + 61 + 61 + 4) + 5 * 5 + 1 + 2);
  EXPECT_EQ(lineAddress(3), 4);
  EXPECT_EQ(lineAddress(4), 2);
  EXPECT_EQ(project(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(questions().size(), 3u);
}

// Per PROGRAM SHORT ADDRESS of a run: the addresses QUERY DEVICE TYPE asked between the gear's
// isolation (the last search address sent) and the PROGRAM.
std::vector<std::vector<int>> AskedBeforeEachProgram(const FrameRecorder& r) {
  std::vector<std::vector<int>> asked;
  std::vector<int> since;
  for (const WindowFrame& f : r.frames) {
    if (f.d1 == 0xB1 || f.d1 == 0xB3 || f.d1 == 0xB5) since.clear();
    if (f.c == 170 && f.d1 < 0x80 && f.d2 == 0x99) since.push_back(f.d1 >> 1);
    if (f.d1 == 0xB7) asked.push_back(since);
  }
  return asked;
}

struct ExtensionCase {
  std::string name;
  std::vector<int> before;              // the project's devices
  std::vector<std::vector<int>> asked;  // AskedBeforeEachProgram
  std::vector<std::string> skipped;     // the lines of addresses not given
  std::vector<uint8_t> newAddresses;    // the short addresses of the two new gear after
  std::vector<std::string> offered;
  std::vector<int> project;  // the project's devices after (every offer taken)
};
void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << c.name;
}

class Extension : public LineInService, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(Extension, NoAddressGivenIsInUseOnTheLine) {
  const ExtensionCase& c = GetParam();
  for (int a : c.before) addDevice(a);
  useLineFile("extension.json");
  click(ctl::SystemExtension);
  EXPECT_EQ(AskedBeforeEachProgram(frames), c.asked);
  for (const std::string& line : c.skipped) EXPECT_EQ(logged(line), 1) << line;
  EXPECT_EQ(lineAddress(4), c.newAddresses[0]);
  EXPECT_EQ(lineAddress(3), c.newAddresses[1]);
  // The gear addressed before keep their addresses and everything else.
  for (std::size_t i : {0u, 1u, 2u}) EXPECT_EQ(sim::StateOf(gear(i)), before[i]) << i;
  for (uint8_t a = 0; a < 64; ++a) EXPECT_LE(gateway().line().gearAt(a).size(), 1u) << int(a);
  std::vector<std::string> asked = questions();
  asked.erase(asked.begin());
  EXPECT_EQ(asked, c.offered);
  // Every offer taken: each record the extension made holds the type of the gear at its address.
  EXPECT_EQ(project(), c.project);
  for (std::size_t i = 0; i < gateway().line().size(); ++i) {
    const uint8_t a = gear(i).shortAddress();
    if (a < 64 && std::count(c.before.begin(), c.before.end(), a) == 0) {
      EXPECT_EQ(rec(a).DeviceType, gear(i).deviceType()) << "address " << int(a);
    }
  }
}

std::string Offer(int a) {
  return "Node " + std::to_string(a) + " detected but not present in previus project, add?";
}

std::vector<int> AllBut(std::vector<int> out) {
  std::vector<int> v;
  for (int a = 0; a < 64; ++a)
    if (std::find(out.begin(), out.end(), a) == out.end()) v.push_back(a);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Extension,
    ::testing::Values(
        // A fresh project on a line in use: the gear at 0, 1 and 3 are asked about, kept where
        // they are and offered to the project with the new ones.
        ExtensionCase{"EmptyProject",
                      {},
                      {{0, 1, 2}, {3, 4}},
                      {text::InUseOnLine(0), text::InUseOnLine(1), text::InUseOnLine(3)},
                      {2, 4},
                      {Offer(0), Offer(1), Offer(2), Offer(3), Offer(4)},
                      {0, 1, 2, 3, 4}},
        ExtensionCase{"ProjectAsTheLine",
                      {0, 1, 3},
                      {{2}, {4}},
                      {},
                      {2, 4},
                      {Offer(2), Offer(4)},
                      {0, 1, 2, 3, 4}},
        // Every address but 2 used in the project, and 2 free: one gear gets it; the other is
        // programmed 0xFF (no address to ask about) and the run ends.
        ExtensionCase{
            "FullProject", AllBut({2}), {{2}, {}}, {}, {2, 0xFF}, {Offer(2)}, AllBut({})}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace commissioningtest
