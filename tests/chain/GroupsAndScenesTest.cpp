// Groups and scenes through the whole chain: the tool's buttons and the group matrix, the real
// channel server and live device bridge, the simulated gateway and its gear. What the line holds
// afterwards is read from the gear themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"
#include "sim/DaliCommands.h"
#include "tool/link/DaliCommands.h"

namespace chain {
namespace {

namespace dali = tool::dali;
namespace line = sim::dali;  // what the gear on the line see and answer
using tool::BoxAnswer;
using tool::core::ControlEvent;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;
using tool::model::NodeRecord;
using tool::model::Slot;

using Frame = std::pair<uint8_t, uint8_t>;  // a forward frame on the line: first, second byte

constexpr uint8_t kEmpty = tool::model::kEmptyAddress;

std::array<uint8_t, 16> Levels(const std::function<uint8_t(int)>& level) {
  std::array<uint8_t, 16> a{};
  for (int i = 0; i < 16; ++i) a[static_cast<std::size_t>(i)] = level(i);
  return a;
}

uint16_t Bits(std::initializer_list<int> groups) {
  uint16_t b = 0;
  for (int g : groups) b = static_cast<uint16_t>(b | (1u << g));
  return b;
}

// The groups a record is a member of (GroupMember exactly 1).
std::vector<int> Members(const NodeRecord& r) {
  std::vector<int> m;
  for (int g = 0; g < 16; ++g)
    if (r.GroupMember[g] == 1) m.push_back(g);
  return m;
}

class GroupsAndScenesChain : public WholeChain {
 protected:
  // A gear with a short address, its groups and scene levels.
  static sim::GearConfig At(uint8_t a, uint16_t groups = 0,
                            std::array<uint8_t, 16> scenes = sim::GearConfig::FilledScenes()) {
    sim::GearConfig g = Gear(a);
    g.groups = groups;
    g.scenes = scenes;
    return g;
  }

  // Loads the line, makes its addressed gear the table's only devices and goes online (once).
  void online(const std::vector<sim::GearConfig>& gear) {
    gateway().load(Line(gear));
    session.model().ResetTable();
    for (const sim::GearConfig& g : gear) device(g.shortAddress);
    session.RebuildTree();
    if (!session.state.FlagOnline) {
      ASSERT_TRUE(connect());
    }
    frames.clear();
    fakes::EditProject(session.model(), [](auto& p) { p.modified = false; });
    view.lines.clear();
    view.questions.clear();
    gateway().line().setMonitor([this](uint8_t first, uint8_t second, const sim::BackwardFrame&) {
      frames.push_back({first, second});
    });
  }

  // Device a in the project as loaded (the tree lists it); with `edit`, its record as `edit`
  // leaves it.
  void device(int a) {
    device(a, [](NodeRecord&) {});
  }
  template <typename Edit>
  void device(int a, Edit edit) {
    fakes::PutDevice(session.model(), a);
    fakes::EditRecord(session.model(), *Slot::device(a), edit);
    session.RefreshTree();
  }
  const NodeRecord& rec(Slot s) { return session.model().record(s); }
  const NodeRecord& groupSlot(int g) { return rec(*Slot::group(g)); }
  void registerGroup(int g) { fakes::PutGroup(session.model(), g); }
  sim::ControlGear& gear(uint8_t a) { return *gateway().line().findByShortAddress(a); }

  // Selects the device entry of short address a in the tree, as a click does.
  void selectDevice(int a) {
    int position = 0;
    for (int s = 0; s < a; ++s) position += session.model().isUsed(*Slot::device(s));
    form.select({TreeItemRef{TreeRoot::Lights, position}});
    click(ctl::Tree);
    ASSERT_EQ(session.model().SelectedSlot, *Slot::device(a));
  }
  void cell(int column, int row) {
    session.events().raise(ctl::GroupMatrix, ControlEvent::CellClick, column, row);
  }
  // Clicks "Cancel Operation" once the gateway has carried out `after` more frames.
  void cancelAfter(uint64_t after) {
    const uint64_t at = gateway().windowFrames() + after;
    view.onProcessEvents = [this, at] {
      if (gateway().windowFrames() < at) return;
      view.onProcessEvents = nullptr;
      session.events().click(ctl::CancelOperation);
    };
  }
  // Each frame of a configuration command, as the gateway sends it: twice.
  static std::vector<Frame> Twice(const std::vector<Frame>& once) {
    std::vector<Frame> t;
    for (const Frame& f : once) t.insert(t.end(), {f, f});
    return t;
  }
  std::vector<std::string> logFrom(std::size_t first) const {
    return {view.lines.begin() + static_cast<std::ptrdiff_t>(first), view.lines.end()};
  }

  std::vector<Frame> frames;
};

// ---- reading back --------------------------------------------------------------------------

TEST_F(GroupsAndScenesChain, RecallGroupsTakesEachAnsweredHalfAndKeepsTheStoredOther) {
  struct Case {
    const char* what;
    uint16_t gearGroups;
    int ignored;  // the query the gear never answers
    std::vector<int> members;
    std::vector<std::string> failures;
  };
  // The table holds groups 1 and 9 before the recall; the line holds other groups.
  const Case cases[] = {
      {"0x05 and 0x80", Bits({0, 2, 15}), -1, {0, 2, 15}, {}},
      {"0x05, groups 8-15 unanswered",
       Bits({0, 2}),
       line::kQueryGroups8To15,
       {0, 2, 9},
       {"Node 5 - Failed to retrive groups 8-15"}},
      {"groups 0-7 unanswered, 0x80",
       Bits({0, 2, 15}),
       line::kQueryGroups0To7,
       {1, 15},
       {"Node 5 - Failed to retrive groups 0-7"}},
      {"both unanswered", Bits({3}), -2, {1, 9}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::GearConfig g = At(5, c.gearGroups);
    if (c.ignored >= 0) g.ignoredQuery = c.ignored;
    g.silent = c.ignored == -2;
    online({g});
    device(5, [](NodeRecord& r) {
      r.GroupMember[1] = 1;
      r.GroupMember[9] = 1;
    });
    const NodeRecord& r = rec(*Slot::device(5));
    selectDevice(5);
    click(ctl::RecallGroupsOfDevice);

    EXPECT_EQ(Members(r), c.members);
    std::vector<std::string> expected{"Node 5 - Recalling groups"};
    expected.insert(expected.end(), c.failures.begin(), c.failures.end());
    if (c.ignored == -2)
      expected.insert(expected.end(), {"Node 5 - Failed to retrive groups 0-7",
                                       "Node 5 - Failed to retrive groups 8-15"});
    EXPECT_EQ(view.lines, expected);
    for (int grp = 0; grp < 16; ++grp)
      EXPECT_EQ(form.c(ctl::MemberOfGroup(grp)).checked,
                std::count(c.members.begin(), c.members.end(), grp) == 1)
          << "group " << grp;
    // Showing the membership stores nothing but the groups it lists: they are registered (the
    // tree shows them), and the project keeps them.
    for (int grp : c.members) EXPECT_EQ(groupSlot(grp).Address, grp) << "group " << grp;
    EXPECT_TRUE(session.model().FlagModificado());
    EXPECT_TRUE(form.visible(ctl::MembershipBox));
  }
}

TEST_F(GroupsAndScenesChain, AMissingSceneKeepsItsStoredLevelAndTheOthersTheirAnswers) {
  sim::GearConfig g = At(2, 0, Levels([](int s) { return static_cast<uint8_t>(10 * s + 1); }));
  g.ignoredQuery = line::kQuerySceneLevel + 5;
  online({g});
  device(2, [](NodeRecord& r) {
    for (uint8_t& level : r.SceneLevel) level = 7;
  });
  const NodeRecord& r = rec(*Slot::device(2));
  selectDevice(2);
  click(ctl::RecallScenesOfDevice);

  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(r.SceneLevel[s], s == 5 ? 7 : 10 * s + 1) << "scene " << s;
    EXPECT_EQ(form.text(ctl::SceneLevelEdit(s)), std::to_string(r.SceneLevel[s]));
  }
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Node 2 - Recalling scenes",
                                                  "Node 2 - Failed to retrive scene 5"}));
  // The fields stored the recalled levels.
  EXPECT_TRUE(session.model().FlagModificado());
  EXPECT_FALSE(view.cancelVisible);
}

TEST_F(GroupsAndScenesChain, RecallScenesMarksTheProjectOnlyWhenALevelChanged) {
  const auto levels = Levels([](int s) { return static_cast<uint8_t>(200 - s); });
  for (bool same : {true, false}) {
    SCOPED_TRACE(same ? "levels as stored" : "levels changed on the line");
    online({At(4, 0, levels)});
    device(4, [&](NodeRecord& r) {
      std::copy(levels.begin(), levels.end(), r.SceneLevel);
      if (!same) r.SceneLevel[9] = 3;
    });
    const NodeRecord& r = rec(*Slot::device(4));
    selectDevice(4);
    fakes::EditProject(session.model(), [](auto& p) { p.modified = false; });
    click(ctl::RecallScenesOfDevice);
    EXPECT_EQ(r.SceneLevel[9], levels[9]);
    EXPECT_EQ(session.model().FlagModificado(), !same);
  }
}

TEST_F(GroupsAndScenesChain, RecallGroupsWhileACancelIsPendingSendsNothingAndShowsTheTable) {
  online({At(5, Bits({0, 2}))});
  device(5, [](NodeRecord& r) { r.GroupMember[1] = 1; });
  selectDevice(5);
  session.events().click(ctl::CancelOperation);
  const uint64_t before = gateway().windowFrames();
  click(ctl::RecallGroupsOfDevice);
  EXPECT_EQ(gateway().windowFrames(), before);
  EXPECT_EQ(Members(rec(*Slot::device(5))), std::vector<int>{1});
  EXPECT_TRUE(form.c(ctl::CheckBox3).checked);
  EXPECT_FALSE(view.logged("Node 5 - Failed to retrive groups 0-7"));

  // The cancel lapses on Timer5's fourth tick; then the same button reads the gear.
  elapse(8100);
  click(ctl::RecallGroupsOfDevice);
  EXPECT_EQ(Members(rec(*Slot::device(5))), (std::vector<int>{0, 2}));
  EXPECT_TRUE(form.c(ctl::CheckBox2).checked);
  EXPECT_FALSE(form.c(ctl::CheckBox3).checked);
}

TEST_F(GroupsAndScenesChain, ACancelBetweenTheAttemptsOfAQueryIsNoMissingAnswer) {
  sim::GearConfig g = At(0, 0, Levels([](int s) { return static_cast<uint8_t>(30 + s); }));
  g.ignoredQuery = line::kQuerySceneLevel + 3;
  online({g});
  selectDevice(0);
  // Scenes 0..2 answer; the cancel comes after the first, unanswered attempt at scene 3, so the
  // transaction refuses the retries.
  cancelAfter(4);
  click(ctl::RecallScenesOfDevice);

  const NodeRecord& r = rec(*Slot::device(0));
  for (int s = 0; s < 16; ++s) EXPECT_EQ(r.SceneLevel[s], s < 3 ? 30 + s : 0) << "scene " << s;
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Node 0 - Recalling scenes",
                                                  "Communication operations cancelled. Please wait",
                                                  "Cancelled"}));
  // The fields keep what they showed.
  EXPECT_EQ(form.text(ctl::Edit3), "0");
}

TEST_F(GroupsAndScenesChain, TheTraceShowsTheQueriesButNotTheCommands) {
  online({At(5, Bits({3}))});
  selectDevice(5);
  session.transaction().FrameTrace = true;
  click(ctl::RecallGroupsOfDevice);
  click(ctl::SendGroupsOfDevice);
  EXPECT_EQ(view.lines, (std::vector<std::string>{
                            "Node 5 - Recalling groups", "-> D: 255-> C: 170 D1: 11 D2: 192",
                            "-> D: 255-> C: 170 D1: 11 D2: 193", "Node 5 - Sending groups"}));
}

// ---- sending -------------------------------------------------------------------------------

TEST_F(GroupsAndScenesChain, SendGroupsLeavesTheGearInExactlyTheTablesGroups) {
  struct Case {
    const char* what;
    std::vector<int> table;
    int odd = -1;  // a group whose byte holds 2: shown as checked, but only 1 is a membership
  };
  const Case cases[] = {{"a device in no group", {}},
                        {"groups 3 and 15", {3, 15}},
                        {"a byte of 2 is no membership", {3}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    online({At(5, Bits({0, 2, 4}))});
    device(5, [&](NodeRecord& r) {
      for (int g : c.table) r.GroupMember[g] = 1;
      if (c.odd >= 0) r.GroupMember[c.odd] = 2;
    });
    selectDevice(5);
    click(ctl::SendGroupsOfDevice);

    uint16_t expected = 0;
    std::vector<Frame> once;
    for (int g = 0; g < 16; ++g) {
      const bool member = std::count(c.table.begin(), c.table.end(), g) == 1;
      if (member) expected = static_cast<uint16_t>(expected | (1u << g));
      once.push_back({11, static_cast<uint8_t>((member ? 96 : 112) + g)});
    }
    EXPECT_EQ(frames, Twice(once));
    EXPECT_EQ(gear(5).groups(), expected);
    EXPECT_EQ(view.lines, std::vector<std::string>{"Node 5 - Sending groups"});
    // Sending changes the gear, not the project.
    EXPECT_FALSE(session.model().FlagModificado());
  }
}

TEST_F(GroupsAndScenesChain, SendScenesStoresLevel255AsTheMaskWithoutRemoveFromScene) {
  online({At(3, 0, Levels([](int) { return uint8_t{128}; }))});
  device(3, [](NodeRecord& r) {
    for (uint8_t& level : r.SceneLevel) level = 255;
    r.SceneLevel[0] = 254;
    r.SceneLevel[7] = 0;
  });
  const NodeRecord& r = rec(*Slot::device(3));
  selectDevice(3);
  click(ctl::SendScenesOfDevice);

  for (int s = 0; s < 16; ++s) EXPECT_EQ(gear(3).scene(s), r.SceneLevel[s]) << "scene " << s;
  std::vector<Frame> expected;
  for (int s = 0; s < 16; ++s) {
    expected.push_back({line::kDataTransferRegister, r.SceneLevel[s]});
    const Frame store{7, static_cast<uint8_t>(64 + s)};
    expected.insert(expected.end(), {store, store});
  }
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(view.lines, std::vector<std::string>{"Node 3 - Sending scenes"});
}

TEST_F(GroupsAndScenesChain, DeviceButtonsOfflineAskToConnectAndSendNothing) {
  for (const tool::core::Control button : {ctl::RecallGroupsOfDevice, ctl::RecallScenesOfDevice,
                                           ctl::SendGroupsOfDevice, ctl::SendScenesOfDevice}) {
    SCOPED_TRACE(button);
    device(5, [&](auto& r) { r.GroupMember[2] = 1; });
    session.RebuildTree();
    selectDevice(5);
    view.questions.clear();
    const uint64_t before = gateway().windowFrames();
    session.events().click(button);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].text, "Please connect first to bus");
    EXPECT_EQ(gateway().windowFrames(), before);
    EXPECT_EQ(Members(rec(*Slot::device(5))), std::vector<int>{2});
  }
}

TEST_F(GroupsAndScenesChain, SendGroupsAndScenesProgramsEveryDeviceAfterTheQuestion) {
  online({At(0, Bits({0})), At(1), At(9, Bits({4}))});
  device(0, [&](auto& r) { r.GroupMember[6] = 1; });
  device(1, [&](auto& r) { r.GroupMember[6] = 1; });
  device(1, [&](auto& r) { r.GroupMember[15] = 1; });
  for (int a : {0, 1, 9})
    for (int s = 0; s < 16; ++s)
      device(a, [&](auto& r) { r.SceneLevel[s] = static_cast<uint8_t>(a * 16 + s); });

  // Cancel in the question: nothing goes out.
  view.answers = {BoxAnswer::Cancel};
  click(ctl::SendGroupsAndScenes);
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(view.lines.empty());

  view.answers = {BoxAnswer::Ok};
  click(ctl::SendGroupsAndScenes);
  ASSERT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(view.questions[1].text, "DALI groups and scenes will be programmed");
  EXPECT_EQ(view.questions[1].buttons, tool::BoxButtons::OkCancel);
  EXPECT_EQ(gear(0).groups(), Bits({6}));
  EXPECT_EQ(gear(1).groups(), Bits({6, 15}));
  EXPECT_EQ(gear(9).groups(), 0);
  for (int a : {0, 1, 9})
    for (int s = 0; s < 16; ++s) EXPECT_EQ(gear(static_cast<uint8_t>(a)).scene(s), a * 16 + s);
  EXPECT_EQ(
      view.lines,
      (std::vector<std::string>{
          "Sending all groups and scenes", "Node 0 - Sending groups", "Node 0 - Sending scenes",
          "Node 1 - Sending groups", "Node 1 - Sending scenes", "Node 9 - Sending groups",
          "Node 9 - Sending scenes", "Sending groups and scenes process is complete"}));
  EXPECT_TRUE(form.c(ctl::SendGroupsAndScenes).enabled.value_or(false));
  EXPECT_TRUE(form.windowEnabled);
}

TEST_F(GroupsAndScenesChain, ACancelDuringSendGroupsAndScenesLogsCancelledOnce) {
  online({At(0), At(1, Bits({7}))});
  for (int g = 0; g < 16; ++g) device(0, [&](auto& r) { r.GroupMember[g] = 1; });
  view.answers = {BoxAnswer::Ok};
  cancelAfter(5);
  click(ctl::SendGroupsAndScenes);

  EXPECT_EQ(view.lines,
            (std::vector<std::string>{"Sending all groups and scenes", "Node 0 - Sending groups",
                                      "Node 0 - Sending scenes", "Cancelled"}));
  // Device 0 took the five ADD TO GROUP frames sent before the cancel; device 1 nothing.
  EXPECT_EQ(gear(0).groups(), Bits({0, 1, 2, 3, 4}));
  EXPECT_EQ(gear(1).groups(), Bits({7}));
  EXPECT_FALSE(view.cancelVisible);
  EXPECT_TRUE(form.c(ctl::SendGroupsAndScenes).enabled.value_or(false));
}

// ---- the recall of all devices ---------------------------------------------------------------

TEST_F(GroupsAndScenesChain, RecallOfAllDevicesRegistersEveryGroupFoundAndListsIt) {
  const auto scenes = Levels([](int s) { return static_cast<uint8_t>(s < 3 ? 100 + s : 255); });
  online({At(0, Bits({0, 2}), scenes), At(3, Bits({1, 15}), scenes), At(6, Bits({2, 8}), scenes)});
  click(ctl::RecallGroupsAndScenes);

  for (int g = 0; g < 16; ++g) {
    const bool found = g == 0 || g == 1 || g == 2 || g == 8 || g == 15;
    EXPECT_EQ(groupSlot(g).Address, found ? g : kEmpty) << "group " << g;
    if (found) {
      EXPECT_EQ(groupSlot(g).Kind, tool::model::kKindGroup);
    }
  }
  EXPECT_EQ(form.tree.groups,
            (std::vector<std::string>{"DALI Group  (G0)", "DALI Group  (G1)", "DALI Group  (G2)",
                                      "DALI Group  (G8)", "DALI Group  (G15)"}));
  EXPECT_EQ(Members(rec(*Slot::device(3))), (std::vector<int>{1, 15}));
  // What was read is kept as the line's state.
  for (int a : {0, 3, 6}) {
    const NodeRecord& previous = session.model().PreviousTable()[*Slot::device(a)];
    EXPECT_EQ(Members(previous), Members(rec(*Slot::device(a))));
    EXPECT_TRUE(std::equal(scenes.begin(), scenes.end(), previous.SceneLevel));
  }
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Node 0 - Recall groups and scenes",
                                                  "Node 3 - Recall groups and scenes",
                                                  "Node 6 - Recall groups and scenes",
                                                  "Recall groups and scenes process is complete"}));
  EXPECT_TRUE(session.model().FlagModificado());
}

// The tree's "DALI Groups" follows what the device's "Recall Groups" read: the groups it is found
// in are listed; a listed group it left, with no member any more, is offered for removal with the
// question the membership box asks.
TEST_F(GroupsAndScenesChain, RecallGroupsOfADeviceListsItsGroupsAndOffersTheEmptiedOne) {
  for (const BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
    SCOPED_TRACE(answer == BoxAnswer::Yes ? "Yes" : "No");
    online({At(5, Bits({0, 2, 15}))});
    fakes::EditRecord(session.model(), *Slot::device(5),
                      [](NodeRecord& r) { r.GroupMember[9] = 1; });
    registerGroup(9);
    session.RebuildTree();
    selectDevice(5);
    view.answers = {answer};
    click(ctl::BotonGrupos);

    EXPECT_EQ(Members(rec(*Slot::device(5))), (std::vector<int>{0, 2, 15}));
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].text, "This group does not contain any node, delete group?");
    std::vector<std::string> listed{"DALI Group  (G0)", "DALI Group  (G2)"};
    if (answer == BoxAnswer::No) listed.push_back("DALI Group  (G9)");
    listed.push_back("DALI Group  (G15)");
    EXPECT_EQ(form.tree.groups, listed);
    // The device stays selected with its panel.
    EXPECT_EQ(form.currentItem(), (TreeItemRef{TreeRoot::Lights, 0}));
    EXPECT_TRUE(form.visible(ctl::GroupBox5));
  }
}

// A group that "Recall Groups and scenes" empties (its members are found in no group on the line)
// is no longer listed, with a line saying so; a group that had no member before (made with "Add
// Group") stays, and a cancelled recall removes nothing.
TEST_F(GroupsAndScenesChain, TheRecallOfAllDevicesDropsTheGroupsItEmptied) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "complete");
    online({At(0, Bits({0})), At(3, 0)});
    fakes::EditRecord(session.model(), *Slot::device(3),
                      [](NodeRecord& r) { r.GroupMember[4] = 1; });
    registerGroup(4);
    registerGroup(7);
    session.RebuildTree();
    if (cancel) cancelAfter(1);
    click(ctl::ButtonRecallScenes);
    view.onProcessEvents = nullptr;

    if (cancel) {
      EXPECT_EQ(groupSlot(4).Address, 4);
      EXPECT_FALSE(view.logged("Group 4 - no device is a member any more: removed"));
      continue;
    }
    EXPECT_EQ(groupSlot(4).Address, kEmpty);
    EXPECT_EQ(groupSlot(7).Address, 7);
    EXPECT_EQ(form.tree.groups, (std::vector<std::string>{"DALI Group  (G0)", "DALI Group  (G7)"}));
    EXPECT_EQ(logFrom(view.lines.size() - 2),
              (std::vector<std::string>{"Recall groups and scenes process is complete",
                                        "Group 4 - no device is a member any more: removed"}));
  }
}

TEST_F(GroupsAndScenesChain, ASilentDeviceKeepsItsStoredBlocksThroughTheRecallOfAllDevices) {
  const auto scenes = Levels([](int s) { return static_cast<uint8_t>(s < 2 ? 120 + s : 255); });
  sim::GearConfig quiet = At(3, Bits({1, 12}), scenes);
  quiet.silent = true;
  online({At(0, Bits({2}), scenes), quiet});
  device(3, [](NodeRecord& r) {
    r.GroupMember[4] = 1;
    r.GroupMember[11] = 1;
    for (int s = 0; s < 16; ++s) r.SceneLevel[s] = static_cast<uint8_t>(s == 4 ? 200 : 255);
  });
  const NodeRecord& stored = rec(*Slot::device(3));
  const NodeRecord before = stored;
  click(ctl::RecallGroupsAndScenes);

  // Every query of device 3 went unanswered: each is logged, nothing it would have set changed.
  EXPECT_TRUE(
      std::equal(std::begin(before.SceneLevel), std::end(before.SceneLevel), stored.SceneLevel));
  EXPECT_EQ(Members(stored), (std::vector<int>{4, 11}));
  EXPECT_EQ(std::count_if(view.lines.begin(), view.lines.end(),
                          [](const std::string& l) { return l.rfind("Node 3 - Failed", 0) == 0; }),
            18);
  // The stored membership is what the PreviousTable takes and what registers the groups.
  const NodeRecord& previous = session.model().PreviousTable()[*Slot::device(3)];
  EXPECT_EQ(Members(previous), (std::vector<int>{4, 11}));
  EXPECT_EQ(previous.SceneLevel[4], 200);
  for (int g : {2, 4, 11}) EXPECT_EQ(groupSlot(g).Address, g) << "group " << g;
  EXPECT_EQ(groupSlot(1).Address, kEmpty);
  EXPECT_EQ(Members(rec(*Slot::device(0))), std::vector<int>{2});
}

TEST_F(GroupsAndScenesChain, EachRecallOfAllDevicesReadsOnlyWhatItNames) {
  struct Case {
    tool::core::Control button;
    bool scenes, groups;
    std::string nodeLine, completion;
  };
  const Case cases[] = {
      {ctl::RecallGroupsOfAll, false, true, "Node 4 - Recall Groups",
       "Recall Groups process is complete"},
      {ctl::RecallScenesOfAll, true, false, "Node 4 - Recall Scenes",
       "Recall Scenes process is complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    online({At(4, Bits({9}), Levels([](int) { return uint8_t{42}; }))});
    device(4, [](NodeRecord& r) {
      r.GroupMember[1] = 1;
      for (uint8_t& level : r.SceneLevel) level = 7;
    });
    const NodeRecord& r = rec(*Slot::device(4));
    const int rebuilds = form.treeRebuilds;
    click(c.button);

    EXPECT_EQ(Members(r), c.groups ? std::vector<int>{9} : std::vector<int>{1});
    EXPECT_EQ(r.SceneLevel[0], c.scenes ? 42 : 7);
    EXPECT_EQ(groupSlot(9).Address, c.groups ? 9 : kEmpty);
    EXPECT_EQ(form.treeRebuilds > rebuilds, c.groups);
    const NodeRecord& previous = session.model().PreviousTable()[*Slot::device(4)];
    EXPECT_EQ(Members(previous), c.groups ? std::vector<int>{9} : std::vector<int>{});
    EXPECT_EQ(previous.SceneLevel[0], c.scenes ? 42 : 0);
    EXPECT_EQ(view.lines, (std::vector<std::string>{c.nodeLine, c.completion}));
    EXPECT_TRUE(session.model().FlagModificado());
    fakes::EditProject(session.model(), [](auto& p) { p.previous = {}; });
  }
}

TEST_F(GroupsAndScenesChain, RecallOfAllOnATableWithoutDevicesSendsNothing) {
  online({});
  for (const tool::core::Control button :
       {ctl::RecallGroupsAndScenes, ctl::RecallGroupsOfAll, ctl::RecallScenesOfAll}) {
    view.lines.clear();
    click(button);
    EXPECT_EQ(view.lines.size(), 1u) << button;
  }
  EXPECT_EQ(view.lines, std::vector<std::string>{"Recall Scenes process is complete"});
  EXPECT_TRUE(frames.empty());
}

TEST_F(GroupsAndScenesChain, ACancelDuringTheRecallKeepsWhatWasReadAndTouchesNothingElse) {
  const auto scenes = Levels([](int s) { return static_cast<uint8_t>(50 + s); });
  online({At(0, Bits({3}), scenes), At(1, Bits({4}), scenes), At(2, Bits({5}), scenes)});
  fakes::EditProject(session.model(), [](auto& p) {
    for (int a : {0, 1, 2})
      for (uint8_t& level : p.image.Nodes[*Slot::device(a)].SceneLevel) level = 77;
    p.image.Nodes[*Slot::device(2)].GroupMember[6] = 1;
    p.previous[*Slot::device(0)].SceneLevel[0] = 99;
  });
  // Device 0 takes 18 queries (16 scenes, 2 group answers); device 1 has answered two scenes
  // when the cancel comes.
  cancelAfter(20);
  click(ctl::RecallGroupsAndScenes);

  const NodeRecord& d0 = rec(*Slot::device(0));
  const NodeRecord& d1 = rec(*Slot::device(1));
  const NodeRecord& d2 = rec(*Slot::device(2));
  EXPECT_TRUE(std::equal(scenes.begin(), scenes.end(), d0.SceneLevel));
  EXPECT_EQ(Members(d0), std::vector<int>{3});
  for (int s = 0; s < 16; ++s) EXPECT_EQ(d1.SceneLevel[s], s < 2 ? 50 + s : 77) << "scene " << s;
  EXPECT_TRUE(Members(d1).empty());
  EXPECT_EQ(d2.SceneLevel[0], 77);
  EXPECT_EQ(Members(d2), std::vector<int>{6});
  // Group 3 was found before the cancel; the groups of the unread devices were not.
  EXPECT_EQ(groupSlot(3).Address, 3);
  EXPECT_EQ(groupSlot(5).Address, kEmpty);
  EXPECT_EQ(session.model().PreviousTable()[*Slot::device(0)].SceneLevel[0], 99);
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{"Node 0 - Recall groups and scenes",
                                      "Node 1 - Recall groups and scenes", "Cancelled"}));
  EXPECT_TRUE(session.model().FlagModificado());
}

// ---- the group matrix ----------------------------------------------------------------------

TEST_F(GroupsAndScenesChain, TheMatrixDrawsTheTableAsItIsNow) {
  device(3, [&](auto& r) { r.GroupMember[4] = 1; });
  device(5, [&](auto& r) { r.GroupMember[1] = 2; });  // only exactly 1 is a member
  struct Case {
    int column, row;
    uint32_t color;
  };
  const Case cases[] = {
      {0, 0, tool::core::kGray},  {0, 4, tool::core::kGray},    {5, 0, tool::core::kGray},
      {5, 4, tool::core::kLime},  {4, 4, tool::core::kRed},     {2, 6, tool::core::kRed},
      {5, 1, tool::core::kWhite}, {16, 64, tool::core::kWhite},
  };
  for (const Case& c : cases)
    EXPECT_EQ(form.cellColor(ctl::GroupMatrix, c.column, c.row), c.color)
        << c.column << "," << c.row;
  // A change made elsewhere shows at the next paint.
  device(3, [&](auto& r) { r.GroupMember[4] = 0; });
  EXPECT_EQ(form.cellColor(ctl::GroupMatrix, 5, 4), tool::core::kRed);
}

TEST_F(GroupsAndScenesChain, MatrixClicksOnHeadersOrEmptyRowsChangeNothing) {
  device(3, [&](auto& r) { r.GroupMember[4] = 1; });
  registerGroup(4);
  const tool::model::ProjectImage before = session.model().Image();
  for (auto [column, row] : {std::pair{0, 0}, {0, 4}, {5, 0}, {5, 1}, {17, 4}, {5, 66}, {-1, 4}})
    cell(column, row);
  EXPECT_TRUE(std::equal(before.bytes().begin(), before.bytes().end(),
                         session.model().Image().bytes().begin()));
  EXPECT_FALSE(session.model().FlagModificado());
  EXPECT_TRUE(view.questions.empty());
}

TEST_F(GroupsAndScenesChain, AMatrixClickJoinsTheDeviceAndRegistersTheGroup) {
  device(3);
  session.RebuildTree();
  const int repaints = form.c(ctl::GroupMatrix).repaints;
  cell(5, 4);  // device 3, group 4
  EXPECT_EQ(Members(rec(*Slot::device(3))), std::vector<int>{4});
  EXPECT_EQ(groupSlot(4).Address, 4);
  EXPECT_EQ(groupSlot(4).Kind, tool::model::kKindGroup);
  EXPECT_EQ(form.tree.groups, std::vector<std::string>{"DALI Group  (G4)"});
  EXPECT_TRUE(session.model().FlagModificado());
  EXPECT_GT(form.c(ctl::GroupMatrix).repaints, repaints);
  EXPECT_EQ(form.cellColor(ctl::GroupMatrix, 5, 4), tool::core::kLime);
  // Nothing goes to the line.
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(GroupsAndScenesChain, TheMatrixAsksBeforeRemovingAGroupItEmptiesTheCheckBoxDoesNot) {
  device(3, [&](auto& r) { r.GroupMember[4] = 1; });
  device(6, [&](auto& r) { r.GroupMember[4] = 1; });
  registerGroup(4);
  session.RebuildTree();

  cell(5, 7);  // device 6 leaves; device 3 is still a member: no question
  EXPECT_TRUE(view.questions.empty());

  view.answers = {BoxAnswer::No};
  cell(5, 4);  // the last member leaves
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0].text, "This group does not contain any node, delete group?");
  EXPECT_EQ(view.questions[0].buttons, tool::BoxButtons::YesNo);
  EXPECT_EQ(groupSlot(4).Address, 4);

  cell(5, 4);  // back in, then out again, answered Yes
  view.answers = {BoxAnswer::Yes};
  cell(5, 4);
  EXPECT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(groupSlot(4).Address, kEmpty);
  EXPECT_EQ(groupSlot(4).Kind, kEmpty);
  EXPECT_TRUE(form.tree.groups.empty());

  // The same change in the node panel keeps the group and asks nothing.
  registerGroup(4);
  session.RebuildTree();
  selectDevice(3);
  form.setChecked(ctl::CheckBox6, true);
  form.setChecked(ctl::CheckBox6, false);
  EXPECT_TRUE(Members(rec(*Slot::device(3))).empty());
  EXPECT_EQ(groupSlot(4).Address, 4);
  EXPECT_EQ(view.questions.size(), 2u);
}

// ---- sending changes -------------------------------------------------------------------------

// "Send changes" against the gear themselves: after each run every device's gear holds exactly
// the table's groups (GroupMember exactly 1) and scene levels, unless the case says otherwise.
class SendChangesChain : public GroupsAndScenesChain {
 protected:
  static constexpr uint8_t kDevices[] = {0, 1, 5};

  // Three gear with groups and scenes of their own; the table holds the same (as after a
  // recall, but without the tool having read anything). Each line is a fresh connection, so the
  // tool knows nothing of it yet.
  void lineOfThree() {
    if (session.state.FlagOnline) click(ctl::Connect);
    online(
        {At(0, Bits({0, 2}), Levels([](int s) { return static_cast<uint8_t>(s < 3 ? 100 : 255); })),
         At(1, Bits({2}), Levels([](int s) { return static_cast<uint8_t>(10 + s); })),
         At(5, Bits({15}), sim::GearConfig::FilledScenes())});
    for (uint8_t a : kDevices) copyGearIntoTable(a);
  }
  void copyGearIntoTable(uint8_t a) {
    fakes::EditRecord(session.model(), *Slot::device(a), [&](NodeRecord& r) {
      for (int g = 0; g < 16; ++g)
        r.GroupMember[g] = static_cast<uint8_t>((gear(a).groups() >> g) & 1);
      for (int s = 0; s < 16; ++s) r.SceneLevel[s] = gear(a).scene(s);
    });
  }
  // The edit of the cases: device 1 moves from group 2 to group 4, scene 3 of device 5 becomes 77.
  void edit() {
    fakes::EditProject(session.model(), [](auto& p) {
      p.image.Nodes[*Slot::device(1)].GroupMember[2] = 0;
      p.image.Nodes[*Slot::device(1)].GroupMember[4] = 1;
      p.image.Nodes[*Slot::device(5)].SceneLevel[3] = 77;
    });
  }
  void recallAll() {
    click(ctl::RecallGroupsAndScenes);
    ASSERT_TRUE(view.logged("Recall groups and scenes process is complete"));
  }
  // "Send changes" of the DALI Lights panel, answered OK; the frames the gateway carried out.
  uint64_t sendChanges() {
    view.answers = {BoxAnswer::Ok};
    const uint64_t before = gateway().windowFrames();
    click(ctl::SendChanges);
    return gateway().windowFrames() - before;
  }
  // The table as the gear should hold it, against what each gear holds.
  void expectGearAsTable(uint8_t a) {
    const NodeRecord& r = rec(*Slot::device(a));
    uint16_t groups = 0;
    for (int g = 0; g < 16; ++g)
      if (r.GroupMember[g] == 1) groups = static_cast<uint16_t>(groups | (1u << g));
    EXPECT_EQ(gear(a).groups(), groups) << "gear " << int(a);
    for (int s = 0; s < 16; ++s)
      EXPECT_EQ(gear(a).scene(s), r.SceneLevel[s]) << "gear " << int(a) << " scene " << s;
  }
  // A configuration command put on the line behind the tool's back (sent twice, as DALI wants).
  void behindTheToolsBack(uint8_t a, uint8_t opcode) {
    for (int i = 0; i < 2; ++i) gateway().line().forward(dali::ShortAddressCommand(a), opcode);
  }
};

TEST_F(SendChangesChain, SendsOnlyWhatTheGearLacksAndAfterwardsKnowsEveryGear) {
  struct Case {
    const char* what;
    std::function<void()> before;  // what the tool did (or did not do) before the edit
    uint64_t transactions;         // of the Send changes after the edit
    std::vector<std::string> readLines;
  };
  const Case cases[] = {
      {"known after a recall", [this] { recallAll(); }, 4, {}},
      {"unknown gear: read first (3 x 18 queries)",
       [] {},
       3 * 18 + 4,
       {"Node 0 - Reading groups and scenes", "Node 1 - Reading groups and scenes",
        "Node 5 - Reading groups and scenes"}},
      {"known after the full send",
       [this] {
         view.answers = {BoxAnswer::Ok};
         click(ctl::SendGroupsAndScenes);
       },
       4,
       {}},
      {"one gear known, the others not",
       [this] {
         selectDevice(1);
         click(ctl::RecallGroupsOfDevice);
         click(ctl::RecallScenesOfDevice);
       },
       2 * 18 + 4,
       {"Node 0 - Reading groups and scenes", "Node 5 - Reading groups and scenes"}},
      {"a failed exchange forgets that gear: device 1 silent once",
       [this] {
         recallAll();
         gear(1).setSilent(true);
         selectDevice(1);
         click(ctl::RecallGroupsOfDevice);  // both queries unanswered
         gear(1).setSilent(false);
       },
       18 + 4,
       {"Node 1 - Reading groups and scenes"}},
      {"a reconnection forgets every gear",
       [this] {
         recallAll();
         click(ctl::Connect);
         ASSERT_TRUE(connect());
       },
       3 * 18 + 4,
       {"Node 0 - Reading groups and scenes", "Node 1 - Reading groups and scenes",
        "Node 5 - Reading groups and scenes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lineOfThree();
    c.before();
    edit();
    view.lines.clear();
    EXPECT_EQ(sendChanges(), c.transactions);
    for (uint8_t a : kDevices) expectGearAsTable(a);
    std::vector<std::string> expected{"Sending changes of groups and scenes"};
    for (uint8_t a : kDevices) {
      const std::string node = "Node " + std::to_string(a);
      expected.push_back(node + " - Sending changes");
      if (std::count(c.readLines.begin(), c.readLines.end(), node + " - Reading groups and scenes"))
        expected.push_back(node + " - Reading groups and scenes");
    }
    // The changes apart from the reads the run needed.
    expected.push_back("Sending changes process is complete, 4 changes sent, " +
                       std::to_string(c.transactions - 4) + " queries");
    EXPECT_EQ(view.lines, expected);
    EXPECT_FALSE(view.cancelVisible);
    EXPECT_TRUE(form.c(ctl::SendChanges).enabled.value_or(false));
    // Every gear is known now: a second run sends nothing.
    view.lines.clear();
    EXPECT_EQ(sendChanges(), 0u);
    EXPECT_TRUE(view.logged("Sending changes process is complete, 0 changes sent, 0 queries"));
  }
}

TEST_F(SendChangesChain, AGearChangedBehindTheToolsBackIsRightOnlyAfterItIsReadAgain) {
  lineOfThree();
  recallAll();
  edit();
  // Someone else puts gear 0 into group 9 and stores scene 2 as 5.
  behindTheToolsBack(0, line::kAddToGroup + 9);
  gateway().line().forward(line::kDataTransferRegister, 5);
  behindTheToolsBack(0, line::kStoreDtrAsScene + 2);
  ASSERT_EQ(gear(0).groups(), Bits({0, 2, 9}));

  // The tool goes by what it read: gear 0 keeps what was done behind its back.
  EXPECT_EQ(sendChanges(), 4u);
  EXPECT_EQ(gear(0).groups(), Bits({0, 2, 9}));
  EXPECT_EQ(gear(0).scene(2), 5);
  for (uint8_t a : {1, 5}) expectGearAsTable(a);

  // Connecting again forgets what the tool knew: the next run reads every gear and mends it.
  click(ctl::Connect);
  ASSERT_TRUE(connect());
  EXPECT_EQ(sendChanges(), 3u * 18 + 1 + 2);
  for (uint8_t a : kDevices) expectGearAsTable(a);
}

TEST_F(SendChangesChain, GroupByte255IsNoMembershipAndSceneLevel255IsTheMask) {
  lineOfThree();
  recallAll();
  // Device 0: the byte of group 2 is 255 (checked in the box, but not a member when sent), scene
  // 1 becomes the MASK.
  fakes::EditRecord(session.model(), *Slot::device(0), [](NodeRecord& r) {
    r.GroupMember[2] = 255;
    r.SceneLevel[1] = 255;
  });
  frames.clear();
  EXPECT_EQ(sendChanges(), 3u);
  EXPECT_EQ(frames,
            (std::vector<Frame>{{dali::ShortAddressCommand(0), line::kRemoveFromGroup + 2},
                                {dali::ShortAddressCommand(0), line::kRemoveFromGroup + 2},
                                {line::kDataTransferRegister, 255},
                                {dali::ShortAddressCommand(0), line::kStoreDtrAsScene + 1},
                                {dali::ShortAddressCommand(0), line::kStoreDtrAsScene + 1}}));
  EXPECT_EQ(gear(0).groups(), Bits({0}));
  EXPECT_EQ(gear(0).scene(1), 255);
  for (uint8_t a : {1, 5}) expectGearAsTable(a);
}

TEST_F(SendChangesChain, CancelInTheQuestionOrDuringTheRunAndTheNextRunSendsTheRest) {
  lineOfThree();
  fakes::EditRecord(session.model(), *Slot::device(0), [](NodeRecord& r) {
    for (int g = 0; g < 16; ++g) r.GroupMember[g] = 1;
  });
  view.answers = {BoxAnswer::Cancel};
  click(ctl::SendChanges);
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(view.questions.back().text, "DALI groups and scenes will be programmed");

  // Cancelled after gear 0's 18 queries and five of its fourteen ADD TO GROUP frames.
  view.answers = {BoxAnswer::Ok};
  cancelAfter(18 + 5);
  click(ctl::SendChanges);
  EXPECT_EQ(view.lines.back(), "Cancelled");
  EXPECT_FALSE(view.logged("Sending changes process is complete"));
  EXPECT_EQ(gear(0).groups(), Bits({0, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(view.cancelVisible);

  // After the cancel has lapsed the next run sends only the rest: the nine other groups of gear
  // 0, then reads gear 1 and 5.
  elapse(8100);
  EXPECT_EQ(sendChanges(), 9u + 2 * 18);
  for (uint8_t a : kDevices) expectGearAsTable(a);
}

TEST_F(SendChangesChain, TheDeviceButtonSendsTheChangesOfTheSelectedDeviceOnly) {
  lineOfThree();
  recallAll();
  edit();
  selectDevice(1);
  EXPECT_TRUE(form.visible(ctl::SendChangesOfDevice));
  view.answers = {BoxAnswer::Ok};
  view.lines.clear();
  const uint64_t before = gateway().windowFrames();
  click(ctl::SendChangesOfDevice);
  EXPECT_EQ(gateway().windowFrames() - before, 2u);
  EXPECT_EQ(view.lines, (std::vector<std::string>{
                            "Node 1 - Sending changes",
                            "Sending changes process is complete, 2 changes sent, 0 queries"}));
  expectGearAsTable(1);
  EXPECT_NE(gear(5).scene(3), 77);

  // Offline the button is not shown and its handler asks to connect first.
  click(ctl::Connect);
  EXPECT_FALSE(session.state.FlagOnline);
  selectDevice(1);
  EXPECT_FALSE(form.visible(ctl::SendChangesOfDevice));
  session.events().click(ctl::SendChangesOfDevice);
  EXPECT_EQ(view.questions.back().text, "Please connect first to bus");
}

TEST_F(SendChangesChain, AShortAddressChangeForgetsTheOldAndTheNewAddress) {
  lineOfThree();
  recallAll();
  selectDevice(1);
  form.setText(ctl::AddressEdit, "7");
  click(ctl::ApplyAddress);
  ASSERT_TRUE(session.model().isUsed(*Slot::device(7)));
  ASSERT_NE(gateway().line().findByShortAddress(7), nullptr);
  view.lines.clear();
  // Only the gear now at 7 is read; the table holds what it holds, so nothing is written.
  EXPECT_EQ(sendChanges(), 18u);
  EXPECT_TRUE(view.logged("Node 7 - Reading groups and scenes"));
  EXPECT_FALSE(view.logged("Node 0 - Reading groups and scenes"));
  for (uint8_t a : {0, 5, 7}) expectGearAsTable(a);
}

TEST_F(SendChangesChain, ALostGatewayEndsTheRunWithoutItsEndLineAndForgetsEveryGear) {
  lineOfThree();
  recallAll();
  edit();
  // The gateway stops after the first of the four frames.
  uint64_t seen = 0;
  gateway().setWindowMonitor([&](uint8_t, uint8_t, uint8_t, uint8_t) {
    if (++seen == 1) stopGateway();
  });
  view.answers = {BoxAnswer::Ok};
  click(ctl::SendChanges);
  EXPECT_TRUE(view.logged(std::string(tool::core::text::kGatewayLost)));
  EXPECT_FALSE(view.logged("Sending changes process is complete"));
  EXPECT_FALSE(session.state.FlagOnline);

  // Back on the line, nothing is known any more: every gear is read, then the rest is sent.
  gateway().setWindowMonitor(nullptr);
  stopGateway(false);
  ASSERT_TRUE(connect());
  EXPECT_EQ(sendChanges(), 3u * 18 + 3);
  for (uint8_t a : kDevices) expectGearAsTable(a);
}

}  // namespace
}  // namespace chain
