// The fault table of a slow or failing line, through the whole chain on the FakeClock: one row
// per fault, each with the frames that reach the line, what the simulated gear hold and the
// stored table before and after.
//
// | Row | Fault                                         | Sound end |
// |-----|-----------------------------------------------|------------------------------------------|
// | 1   | the device of an open panel deleted           | no frame (never a broadcast), panel shut
// | | 2   | 64 new gear at 240 ms per transaction         | INITIALISE renewed, all 64 addressed |
// | 3   | queries unanswered in a recall of all devices | the stored bytes stay | | 4   | the
// window closed during a Detect             | the table from before is saved           | | 5   |
// scenes nobody set, sent after a search        | MASK on the gear, not level 0            | | 6 |
// the gateway stopped during a recall           | one line, offline, no frame, table kept  | | 6b
// | the gateway stopped during a Detect           | the project kept, no deletion question   |
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chain/WholeChain.h"
#include "fakes/ProjectBytes.h"
#include "sim/DaliCommands.h"
#include "tool/core/Controls.h"

namespace chain {
namespace {

using tool::BoxAnswer;
using tool::core::ControlEvent;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;
using tool::model::NodeRecord;
using tool::model::Slot;

constexpr uint8_t kNone = 0xFF;  // a gear without a short address

class FaultTable : public WholeChain {
 protected:
  // The line and a project holding its addressed gear, online, with the DALI frames recorded.
  void online(const std::vector<sim::GearConfig>& gear) {
    gateway().load(Line(gear));
    session.model().ResetTable();
    for (const sim::GearConfig& g : gear) {
      if (g.shortAddress != kNone) fakes::PutDevice(session.model(), g.shortAddress, g.deviceType);
    }
    session.RebuildTree();
    if (!session.state.FlagOnline) {
      ASSERT_TRUE(connect());
    }
    fakes::EditProject(session.model(), [](auto& p) { p.modified = false; });
    view.lines.clear();
    view.questions.clear();
    dali.clear();
    gateway().line().setMonitor([this](uint8_t first, uint8_t second, const sim::BackwardFrame&) {
      dali.push_back({first, second});
    });
  }
  const NodeRecord& rec(int slot) { return *session.model().Image().Nodes.find(slot); }
  sim::ControlGear& gear(std::size_t i) { return gateway().line().gear(i); }
  void selectLight(int position) {
    form.select({TreeItemRef{TreeRoot::Lights, position}});
    click(ctl::Tree);
  }
  bool loggedStart(std::string_view head) const {
    return std::any_of(view.lines.begin(), view.lines.end(),
                       [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  }
  void TearDown() override {
    if (::testing::Test::HasFailure() || std::getenv("FAULT_TABLE_LOG") != nullptr)
      for (const std::string& l : view.lines) std::printf("LOG %s\n", l.c_str());
  }
  static std::string Row(int n, std::string_view what) {
    return "fault table row " + std::to_string(n) + ": " + std::string(what);
  }

  struct DaliFrame {
    uint8_t first, second;
  };
  std::vector<DaliFrame> dali;  // every forward frame on the DALI line
};

TEST_F(FaultTable, Row1_APanelWhoseDeviceWasDeletedSendsNothing) {
  SCOPED_TRACE(Row(1, "the device of an open emergency panel deleted"));
  // Unit 5 is in the project; unit 7 is not.
  online({Gear(5, 1), Gear(7, 1)});
  selectLight(0);
  session.events().raise(ctl::Tree, ControlEvent::DblClick, 0, 0);
  settle();
  click(ctl::OpenEmergency);
  ASSERT_TRUE(form.visible(ctl::EmergencyPanel));
  // Before: slot 5 holds the unit.
  ASSERT_EQ(rec(5).Address, 5);

  view.answers = {BoxAnswer::Yes};  // "Delete item. Do you really want to continue?"
  session.events().click(ctl::Delete);
  // After: the slot is empty and the panels that showed it are shut.
  EXPECT_EQ(rec(5).Address, 0xFF);
  EXPECT_FALSE(form.visible(ctl::EmergencyPanel));
  EXPECT_FALSE(form.visible(ctl::DeviceParametersPanel));
  EXPECT_TRUE(form.visible(ctl::TreePanel));

  // The buttons that were on the panel, clicked all the same: nothing reaches the line.
  dali.clear();
  for (const Control button :
       {ctl::StartFunctionTest, ctl::StartDurationTest, ctl::CheckOff, ctl::CheckMaximumLevel})
    session.events().click(button);
  session.events().click(ctl::LocalizeOn);  // Localize "On"
  EXPECT_TRUE(dali.empty());
  for (std::size_t i : {0u, 1u})
    EXPECT_EQ(gear(i).emergency().mode & sim::ControlGear::kModeFunctionTestRunning, 0)
        << "unit " << int(gear(i).shortAddress());
}

TEST_F(FaultTable, Row2_AFullLineAtTwoHundredFortyMsIsAddressedWhole) {
  SCOPED_TRACE(Row(2, "64 new gear, 240 ms per transaction"));
  std::vector<sim::GearConfig> line;
  for (uint32_t i = 0; i < 64; ++i) {
    sim::GearConfig g;
    g.randomAddress = 0x020301 * (i + 1);
    line.push_back(g);
  }
  online(line);
  gateway().settings().latencyMs = 240;
  // Before: an empty project, no gear addressed.
  ASSERT_EQ(session.model().CountDevices(), 0);
  const int64_t start = clock.nowMs();
  click(ctl::NewInitialization);

  // Frames: the INITIALISE of the line reset, and one renewal for the gear without an address.
  const auto initialise = std::count_if(dali.begin(), dali.end(), [](const DaliFrame& f) {
    return f.first == sim::dali::kInitialise;
  });
  EXPECT_EQ(initialise, 2 * 2);  // each sent twice
  EXPECT_GT(clock.nowMs() - start, 15 * 60 * 1000);
  // After: every gear holds a short address and the project all 64 devices.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_NE(gear(i).shortAddress(), kNone) << "gear " << i;
  EXPECT_EQ(session.model().CountDevices(), 64);
  EXPECT_EQ(view.lines[view.lines.size() - 2], "Search process is complete");
  EXPECT_EQ(view.lines.back(), "Nodes added to the project: 64 of 64");
}

TEST_F(FaultTable, Row3_UnansweredQueriesKeepTheStoredBytes) {
  SCOPED_TRACE(Row(3, "queries unanswered in Recall Groups and scenes"));
  sim::GearConfig quiet = Gear(3);
  quiet.groups = 0x0101;  // groups 0 and 8
  quiet.ignoredQuery = sim::dali::kQueryGroups8To15;
  sim::GearConfig silent = Gear(4);
  silent.silent = true;
  online({quiet, silent});
  // Before: both devices in groups 2 and 9 with every scene at 40.
  for (int a : {3, 4}) {
    fakes::EditRecord(session.model(), a, [](NodeRecord& r) {
      r.GroupMember[2] = 1;
      r.GroupMember[9] = 1;
      std::fill(std::begin(r.SceneLevel), std::end(r.SceneLevel), uint8_t{40});
    });
  }
  const NodeRecord silentBefore = rec(4);
  click(ctl::RecallGroupsAndScenes);

  // After: device 3 took what it answered (groups 0-7: group 0; every scene MASK) and kept groups
  // 8-15 as stored (group 9, not the line's 8); device 4 answered nothing and kept everything.
  EXPECT_EQ(rec(3).GroupMember[0], 1);
  EXPECT_EQ(rec(3).GroupMember[2], 0);
  EXPECT_EQ(rec(3).GroupMember[8], 0);
  EXPECT_EQ(rec(3).GroupMember[9], 1);
  EXPECT_EQ(rec(3).SceneLevel[0], 255);
  EXPECT_EQ(0, std::memcmp(&silentBefore, &rec(4), sizeof silentBefore));
  // What the PreviousTable takes and the groups registered come from the same bytes.
  EXPECT_EQ(session.model().PreviousTable()[*Slot::device(4)].GroupMember[9], 1);
  EXPECT_EQ(rec(64 + 9).Address, 9);
  EXPECT_TRUE(view.logged("Node 3 - Failed to retrive groups 8-15"));
  EXPECT_TRUE(view.logged("Recall groups and scenes process is complete"));
}

TEST_F(FaultTable, Row4_ClosingDuringADetectSavesTheTableFromBeforeIt) {
  SCOPED_TRACE(Row(4, "the close box 4 s into a Detect, \"Save changes?\" Yes"));
  sim::GearConfig a = Gear(0), b = Gear(1);
  a.groups = b.groups = 0x0020;
  online({a, b});
  fakes::EditProject(session.model(), [](auto& p) {
    p.image.Nodes[*Slot::device(0)].GroupMember[5] = 1;
    p.image.Nodes[*Slot::device(1)].GroupMember[5] = 1;
    p.image.Nodes[*Slot::device(0)].SceneLevel[4] = 200;
  });
  fakes::PutGroup(session.model(), 5);
  // Before: one edit (device 1's scene 4), so the project is modified.
  fakes::EditRecord(session.model(), 1, [&](auto& r) { r.SceneLevel[4] = 90; });
  session.model().MarkModified();
  const tool::model::NodeTable before = session.model().Image().Nodes;

  const int64_t closeAt = clock.nowMs() + 4000;
  view.onProcessEvents = [&] {
    if (clock.nowMs() < closeAt) return;
    view.onProcessEvents = nullptr;
    form.closeWindow();  // the close box
  };
  view.answers = {BoxAnswer::Ok, BoxAnswer::Yes};  // the Detect's question, "Save changes?"
  click(ctl::Detect);

  // The Detect was cancelled and ended; then the close asked and saved the table from before.
  EXPECT_TRUE(view.logged("Cancelled"));
  EXPECT_TRUE(view.logged("Saving data..."));
  EXPECT_TRUE(logic.close.finished());
  EXPECT_EQ(0, std::memcmp(&before, &session.model().Image().Nodes, sizeof before));
  // No reconciliation question came between: only the Detect's and the save's.
  ASSERT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(view.questions[1].text, "Save changes?");
}

TEST_F(FaultTable, Row4b_ClosingDuringADetectWithoutAnEditStoresNothing) {
  SCOPED_TRACE(Row(4, "the close box 4 s into a Detect of an unchanged project"));
  online({Gear(0), Gear(1)});
  const tool::model::NodeTable before = session.model().Image().Nodes;
  const int64_t closeAt = clock.nowMs() + 4000;
  view.onProcessEvents = [&] {
    if (clock.nowMs() < closeAt) return;
    view.onProcessEvents = nullptr;
    form.closeWindow();
  };
  view.answers = {BoxAnswer::Ok};
  click(ctl::Detect);

  // Cancelled and ended first; then nothing to save, no question, the run finished.
  EXPECT_TRUE(view.logged("Cancelled"));
  EXPECT_FALSE(view.logged("Saving data..."));
  EXPECT_EQ(view.questions.size(), 1u);
  EXPECT_TRUE(logic.close.finished());
  EXPECT_FALSE(session.model().FlagModificado());
  EXPECT_EQ(0, std::memcmp(&before, &session.model().Image().Nodes, sizeof before));
}

TEST_F(FaultTable, Row5_ScenesNobodySetAreSentAsMask) {
  SCOPED_TRACE(Row(5, "New Initialization, scene 4 of device 0 set, Send Groups and scenes"));
  sim::GearConfig first, second;
  first.randomAddress = 0x100000;
  second.randomAddress = 0x200000;
  // The gear hold scenes of an earlier installation; the search does not read them.
  first.scenes.fill(30);
  second.scenes.fill(30);
  online({first, second});
  click(ctl::NewInitialization);
  ASSERT_EQ(session.model().CountDevices(), 2);
  // After the search: every scene of both devices is MASK in the table.
  for (int a : {0, 1})
    for (int s = 0; s < 16; ++s) EXPECT_EQ(rec(a).SceneLevel[s], 255) << a << "/" << s;

  fakes::EditRecord(session.model(), 0, [&](auto& r) { r.SceneLevel[4] = 200; });
  view.answers = {BoxAnswer::Ok};
  click(ctl::SendGroupsAndScenes);
  // After the send: gear 0 is in scene 4 at 200 and in no other, gear 1 in none.
  sim::ControlGear& g0 = *gateway().line().findByShortAddress(0);
  sim::ControlGear& g1 = *gateway().line().findByShortAddress(1);
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(g0.scene(s), s == 4 ? 200 : 255) << "scene " << s;
    EXPECT_EQ(g1.scene(s), 255) << "scene " << s;
  }
}

TEST_F(FaultTable, Row6_ALostGatewayEndsTheRecallOfflineWithTheTableKept) {
  SCOPED_TRACE(Row(6, "the gateway stopped during Recall Groups and scenes"));
  std::vector<sim::GearConfig> line;
  for (uint8_t a = 0; a < 4; ++a) {
    sim::GearConfig g = Gear(a);
    g.groups = 0x0002;
    g.scenes.fill(60);
    line.push_back(g);
  }
  online(line);
  // Before: the project as the line holds it (group 1, every scene 60).
  for (int a = 0; a < 4; ++a) {
    fakes::EditRecord(session.model(), a, [](NodeRecord& r) {
      r.GroupMember[1] = 1;
      std::fill(std::begin(r.SceneLevel), std::end(r.SceneLevel), uint8_t{60});
    });
  }
  fakes::PutGroup(session.model(), 1);
  const tool::model::NodeTable before = session.model().Image().Nodes;

  // The gateway stops after the 20 queries of device 0 and two of device 1.
  uint64_t frames = 0;
  gateway().setWindowMonitor([&](uint8_t, uint8_t, uint8_t, uint8_t) {
    if (++frames == 22) stopGateway();
  });
  const int64_t start = clock.nowMs();
  click(ctl::RecallGroupsAndScenes);
  const uint64_t framesAtEnd = gateway().windowFrames();

  // One line for the lost gateway; no per-query failure, no completion, no "Cancelled".
  EXPECT_EQ(
      std::count(view.lines.begin(), view.lines.end(), std::string(tool::core::text::kGatewayLost)),
      1);
  EXPECT_FALSE(loggedStart("Node 1 - Failed"));
  EXPECT_FALSE(view.logged("Recall groups and scenes process is complete"));
  EXPECT_FALSE(view.logged("Cancelled"));
  EXPECT_FALSE(view.logged("Node 2 - Recall groups and scenes"));
  // The exchange that found the gateway lost took its three attempts of 12 s, nothing more.
  EXPECT_LT(clock.nowMs() - start, 60 * 1000);
  // Offline with its LED; the table as it was (the answers read equal the stored bytes).
  EXPECT_FALSE(session.state.FlagOnline);
  EXPECT_EQ(form.caption(ctl::ModeLabel), "Mode: Offline");
  EXPECT_EQ(form.c(ctl::ConnectionLed).color, tool::core::kRed);
  EXPECT_EQ(0, std::memcmp(&before, &session.model().Image().Nodes, sizeof before));

  // A command afterwards asks to connect first and sends nothing.
  stopGateway(false);
  selectLight(2);
  view.questions.clear();
  click(ctl::SendGroupsOfDevice);
  session.events().click(ctl::CheckOff);
  ASSERT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(view.questions[0].text, "Please connect first to bus");
  EXPECT_EQ(gateway().windowFrames(), framesAtEnd);
  // Connected again, the same command goes out.
  ASSERT_TRUE(connect());
  click(ctl::SendGroupsOfDevice);
  EXPECT_GT(gateway().windowFrames(), framesAtEnd);
}

TEST_F(FaultTable, Row6b_ALostGatewayDuringADetectKeepsTheProject) {
  SCOPED_TRACE(Row(6, "the gateway stopped during a Detect"));
  online({Gear(0), Gear(1, 6), Gear(9)});
  fakes::EditRecord(session.model(), 1, [&](auto& r) { r.SceneLevel[2] = 77; });
  const tool::model::NodeTable before = session.model().Image().Nodes;
  uint64_t frames = 0;
  gateway().setWindowMonitor([&](uint8_t, uint8_t, uint8_t, uint8_t) {
    if (++frames == 4) stopGateway();
  });
  view.answers = {BoxAnswer::Ok};
  click(ctl::Detect);

  // The Detect's question only: devices 1 and 9 are not offered for deletion.
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(
      std::count(view.lines.begin(), view.lines.end(), std::string(tool::core::text::kGatewayLost)),
      1);
  EXPECT_FALSE(view.logged("Detection process is complete"));
  EXPECT_EQ(0, std::memcmp(&before, &session.model().Image().Nodes, sizeof before));
  EXPECT_FALSE(session.model().FlagModificado());
  EXPECT_EQ(form.tree.lights.size(), 3u);
  EXPECT_FALSE(session.state.FlagOnline);
}

}  // namespace
}  // namespace chain
