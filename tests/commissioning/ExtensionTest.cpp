// System Extension ("Expand") and its hidden test entry Button18 through the whole chain: only
// gear without a short address are found, each gets the lowest address the project does not
// use, and the run stops when the 64 addresses are used up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commissioning/CommissioningChain.h"
#include "fakes/ProjectBytes.h"

namespace commissioningtest {
namespace {

namespace text = tool::commissioning::text;

using Extension = CommissioningChain;

sim::GearConfig At(uint8_t a, uint32_t random, uint8_t type = 0) {
  sim::GearConfig g = chain::WholeChain::Gear(a, type);
  g.randomAddress = random;
  return g;
}

TEST_F(Extension, NewGearGetsTheLowestAddressTheProjectDoesNotUse) {
  for (int a : {0, 1, 3}) addDevice(a);
  useLine({At(0, 0x100000), At(1, 0x200000), At(3, 0x300000), New(0x400000, 1)});
  click(ctl::SystemExtension);

  EXPECT_EQ(questions(),
            (std::vector<std::string>{std::string(text::kAskExtend),
                                      "Node 2 detected but not present in previus project, add?"}));
  EXPECT_EQ(lineAddress(3), 2);
  EXPECT_EQ(lineAddress(2), 3);
  EXPECT_EQ(devices(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(rec(2).DeviceType, 1);
  // Line preparation: TERMINATE twice, INITIALISE of the gear without a short address; then the
  // first pass starts with RANDOMISE.
  ASSERT_GE(frames.frames.size(), 4u);
  EXPECT_EQ(std::vector<WindowFrame>(frames.frames.begin(), frames.frames.begin() + 4),
            (std::vector<WindowFrame>{
                {171, 0xA1, 0x00}, {170, 0xA1, 0x00}, {171, 0xA5, 0xFF}, {171, 0xA7, 0x00}}));
  EXPECT_EQ(frames.frames.back(), (WindowFrame{171, 0xA1, 0x00}));
  EXPECT_EQ(view.lines.front(), text::kExtending);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kSearchComplete);
  EXPECT_EQ(view.lines.back(), "Nodes added to the project: 1 of 1");
  EXPECT_EQ(form.tree.lights,
            (std::vector<std::string>{"DALI Balast (A0)", "DALI Balast (A1)",
                                      "DALI Emergency Balast (A2)", "DALI Balast (A3)"}));
  EXPECT_TRUE(model().FlagModificado());
}

// While the extension runs, a new emergency unit shows without the blank; the rebuild at the end
// shows the table's labels.
// Every operation that adds a device found on the line gives it MASK in all sixteen scenes (new
// gear hold MASK), never the zeros an empty slot held; a device the project already had keeps
// its levels.
TEST_F(Extension, DevicesAddedFromTheLineHoldMaskInEveryScene) {
  struct Case {
    Control button;
    std::vector<sim::GearConfig> line;
    int added;
  };
  const Case cases[] = {
      {ctl::NewInitialization, {New(0x100000)}, 0},
      {ctl::SystemExtension, {At(0, 0x100000), New(0x200000)}, 1},
      {ctl::Detect, {At(0, 0x100000), At(4, 0x200000)}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    model().ResetTable();
    model().CopyTableToPrevious();
    // New Initialization starts from an empty project (a device it finds at 0 would be the
    // project's own device 0, which keeps its levels).
    if (c.added != 0) addDevice(0);
    for (int s = 0; s < 16; ++s)
      fakes::EditRecord(model(), 0,
                        [&](auto& r) { r.SceneLevel[s] = static_cast<uint8_t>(s + 1); });
    useLine(c.line);
    click(c.button);
    ASSERT_EQ(rec(c.added).Address, c.added);
    for (int s = 0; s < 16; ++s) EXPECT_EQ(rec(c.added).SceneLevel[s], 255) << "scene " << s;
    if (c.added != 0) {
      EXPECT_EQ(rec(0).SceneLevel[15], 16);
    }
  }
}

TEST_F(Extension, EmergencyLabelWhileRunningAndAfterTheRebuild) {
  addDevice(0);
  useLine({At(0, 0x100000), New(0x400000, 1)});
  std::vector<std::vector<std::string>> shown;
  view.onProcessEvents = [&] {
    if (shown.empty() || shown.back() != form.tree.lights) shown.push_back(form.tree.lights);
  };
  int treePosition1 = -1;
  view.onProcessEvents = [&, record = view.onProcessEvents] {
    record();
    // The last exchange before the reconciliation (the closing TERMINATE) sees it.
    if (rec(1).Address == 1) treePosition1 = rec(1).TreePosition;
  };
  click(ctl::SystemExtension);
  const std::vector<std::string> running{"DALI Balast (A0)", "DALI Emergency Balast(A1)"};
  EXPECT_NE(std::find(shown.begin(), shown.end(), running), shown.end());
  EXPECT_EQ(form.tree.lights,
            (std::vector<std::string>{"DALI Balast (A0)", "DALI Emergency Balast (A1)"}));
  EXPECT_EQ(treePosition1, 64 + 1);
}

TEST_F(Extension, NoUnaddressedGearSixPassesAndNoQuestion) {
  addDevice(0);
  useLine({At(0, 0x100000)});
  click(ctl::SystemExtension);
  EXPECT_EQ(questions(), (std::vector<std::string>{std::string(text::kAskExtend)}));
  EXPECT_EQ(logged("Searching..."), 6);
  EXPECT_EQ(frames.count(171, 0xA7), 6u);
  EXPECT_EQ(frames.count(170, 0xA9), 6u);
  // Preparation (3), six passes of RANDOMISE and one COMPARE step (5), TERMINATE.
  EXPECT_EQ(frames.frames.size(), 3u + 6 * 5 + 1);
  EXPECT_EQ(devices(), (std::vector<int>{0}));
}

// All 64 addresses in use: the new gear is programmed with 0xFF (left without an address),
// withdrawn, and the run ends.
TEST_F(Extension, AllAddressesUsedLeavesTheNewGearWithoutAddress) {
  for (int a = 0; a < 64; ++a) addDevice(a);
  useLine({New(0x400000)});
  click(ctl::SystemExtension);
  EXPECT_EQ(frames.count(170, 0xB7), 1u);
  ASSERT_LT(frames.find(0xB7), frames.frames.size());
  EXPECT_EQ(frames.frames[frames.find(0xB7)], (WindowFrame{170, 0xB7, 0xFF}));
  EXPECT_EQ(frames.count(170, 0xAB), 1u);  // WITHDRAW
  EXPECT_EQ(lineAddress(0), 0xFF);
  // The gear left without an address is told in one line before the end line.
  ASSERT_GE(view.lines.size(), 3u);
  // The two lines that always come together, then the search's own.
  EXPECT_EQ(view.lines[view.lines.size() - 3], text::kMaxNodes);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kSearchComplete);
  EXPECT_EQ(view.lines.back(), text::kNodesLeft);
  EXPECT_EQ(devices().size(), 64u);
  EXPECT_EQ(questions(), (std::vector<std::string>{std::string(text::kAskExtend)}));
}

// A gear with a short address the project does not know is not taken by INITIALISE 0xFF. Before
// the new gear gets the address the project calls free, the line is asked: the gear answering
// there keeps it and is offered to the project, the new gear takes the next free address.
TEST_F(Extension, GearWithAnUnknownShortAddressKeepsItAndIsOffered) {
  for (int a = 0; a < 5; ++a) addDevice(a);
  std::vector<sim::GearConfig> line;
  for (uint8_t a = 0; a < 5; ++a) line.push_back(At(a, 0x100000u + a));
  line.push_back(At(5, 0x050000, 6));  // unknown to the project
  line.push_back(New(0x600000));
  useLine(line);
  click(ctl::SystemExtension);
  EXPECT_EQ(logged("Address 5 is in use on the line but not in the project: not given"), 1);
  EXPECT_EQ(logged("Node found in position 5"), 0);
  EXPECT_EQ(logged("Node found in position 6"), 1);
  EXPECT_EQ(lineAddress(5), 5);
  EXPECT_EQ(lineAddress(6), 6);
  EXPECT_EQ(questions(),
            (std::vector<std::string>{std::string(text::kAskExtend),
                                      "Node 5 detected but not present in previus project, add?",
                                      "Node 6 detected but not present in previus project, add?"}));
  EXPECT_EQ(devices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rec(5).DeviceType, 6);
}

TEST_F(Extension, AddressTakenByANoIsFreeForTheNextExtension) {
  addDevice(0);
  useLine({At(0, 0x100000), New(0x400000)});
  answer({BoxAnswer::Ok, BoxAnswer::No});
  click(ctl::SystemExtension);
  EXPECT_EQ(lineAddress(1), 1);
  EXPECT_EQ(devices(), (std::vector<int>{0}));
  ASSERT_TRUE(model().FindFreeSlot());
  EXPECT_EQ(model().FindFreeSlot()->index(), 1);
}

TEST_F(Extension, CancelRefusesTheRestAndReconcilesWhatWasFound) {
  addDevice(0);
  useLine({At(0, 0x100000), New(0x400000), New(0x500000)});
  bool stored = false;
  view.onProcessEvents = [&] {
    if (!stored && logged("Node found in position 1") == 1) {
      stored = true;
      click(ctl::CancelOperation);
    }
  };
  click(ctl::SystemExtension);
  EXPECT_EQ(view.lines[view.lines.size() - 2], text::kCancelled);
  EXPECT_EQ(view.lines.back(), "Nodes added to the project: 1 of 1");
  EXPECT_EQ(logged(kRefused), 1);          // the closing TERMINATE
  EXPECT_EQ(frames.count(171, 0xA1), 1u);  // only the preparation's
  EXPECT_EQ(questions().back(), "Node 1 detected but not present in previus project, add?");
  EXPECT_EQ(devices(), (std::vector<int>{0, 1}));
}

TEST_F(Extension, Button18StoresOneDeviceAtTheFreeSlotWithoutSearching) {
  addDevice(0);
  useLine({At(0, 0x100000), At(1, 0x200000, 6)});
  click(ctl::TestSystemExtension);
  // Only the type query (answered at once), no TERMINATE, INITIALISE or search frame.
  EXPECT_EQ(frames.frames, (std::vector<WindowFrame>{{170, 0x03, 0x99}}));
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{std::string(text::kExtending), "Node found in position 1",
                                      std::string(text::kSearchComplete),
                                      "Nodes added to the project: 1 of 1"}));
  EXPECT_EQ(devices(), (std::vector<int>{0, 1}));
  EXPECT_EQ(rec(1).DeviceType, 6);
  EXPECT_FALSE(view.cancelVisible);
}

TEST_F(Extension, Button18TypeQueryIsRetriedWhenUnanswered) {
  useLine({});
  click(ctl::TestSystemExtension);
  EXPECT_EQ(frames.frames.size(), 3u);
  EXPECT_EQ(devices(), (std::vector<int>{0}));
}

TEST_F(Extension, Button18WithNoFreeSlotStoresNothing) {
  for (int a = 0; a < 64; ++a) addDevice(a, 6);
  const tool::model::NodeTable before = model().Image().Nodes;
  click(ctl::TestSystemExtension);
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_EQ(view.lines.back(), text::kMaxNodes);
  EXPECT_EQ(0, std::memcmp(&before, &model().Image().Nodes, sizeof(before)));
}

}  // namespace
}  // namespace commissioningtest
