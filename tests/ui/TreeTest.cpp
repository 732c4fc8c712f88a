// The device tree: rebuild, selection layouts, multi-selection, Add Node/Group, Delete.
#include <gtest/gtest.h>

#include "fakes/ProjectBytes.h"
#include "tool/core/TreeLabels.h"
#include "tool/ui/SelectionLayout.h"
#include "ui/UiCoreFixture.h"

namespace uitest {
namespace {

// Checks the device tree by filling model slots, rebuilding the tree, calling the click and key
// handlers directly, and reading back the form's lists, panels and texts as well as the model. A
// tree entry is named by its position under a root while a slot is named by its address, so most
// tests add devices or groups and rebuild before they click. Answers to message boxes are queued
// in view.answers before the handler that asks, and questionTexts() then tells what was asked. Two
// tests need no fixture: one compares label texts, the other walks the selection table row by row.
// The position -1 stands for the root itself.
const TreeItemRef kLightsRoot{TreeRoot::Lights, -1};
const TreeItemRef kGroupsRoot{TreeRoot::Groups, -1};
// The position counts rows under the Lights root, not addresses: with devices 3 and 7 listed,
// Light(1) is device 7.
TreeItemRef Light(int p) {
  return {TreeRoot::Lights, p};
}
TreeItemRef Group(int p) {
  return {TreeRoot::Groups, p};
}

// Types 0 to 7 are each checked against their text; 8, 9 and 255 show that a type outside that
// range falls back to the text of type 0 instead of failing.
TEST(TreeLabels, EveryDeviceTypeAndUnknownOnesReadAsBallast) {
  const std::vector<std::pair<int, std::string>> cases{
      {0, "DALI Balast (A4)"},           {1, "DALI Emergency Balast (A4)"},
      {2, "DALI Discharge Balast (A4)"}, {3, "DALI Low Voltage Halogen Lamp (A4)"},
      {4, "DALI Dimmer (A4)"},           {5, "DALI 1-10V Converter (A4)"},
      {6, "DALI Led Module (A4)"},       {7, "DALI Switching (A4)"},
      {8, "DALI Balast (A4)"},           {9, "DALI Balast (A4)"},
      {255, "DALI Balast (A4)"}};
  for (const auto& [type, label] : cases)
    EXPECT_EQ(tool::core::DeviceLabel(type, 4), label) << type;
  EXPECT_EQ(tool::core::GroupLabel(2), "DALI Group  (G2)");
}

TEST_F(UiCore, TreeOfDevices3And7AndGroup2) {
  // Before the load every slot reads as empty: only the roots.
  session.RebuildTree();
  EXPECT_TRUE(form.tree.lights.empty());
  EXPECT_TRUE(form.tree.groups.empty());

  // Added in descending order on purpose of the check below: the tree lists by address, so device
  // 3 comes first. Its type 9 is unknown and reads as a ballast.
  addDevice(7, 6);
  addDevice(3, 9);
  addGroup(2);
  session.RebuildTree();
  EXPECT_EQ(form.tree.lights,
            (std::vector<std::string>{"DALI Balast (A3)", "DALI Led Module (A7)"}));
  EXPECT_EQ(form.tree.groups, std::vector<std::string>{"DALI Group  (G2)"});
  click(Light(1));
  EXPECT_EQ(state.model.SelectedSlot.index(), 7);
  click(Group(0));
  // Group slots follow the 64 device slots, so group 2 has index 64 + 2 = 66.
  EXPECT_EQ(state.model.SelectedSlot.index(), 66);
}

TEST_F(UiCore, DeletingAnEntryWithoutSlotOfItsKindLeavesTheEarlierSelectionAlone) {
  // Device 4 carries the Kind of a group: it is listed, but no slot stands for its entry. The
  // device selected before it must survive a Delete of that entry.
  addDevice(0);
  addDevice(4);
  fakes::EditRecord(state.model, *Slot::device(4), [&](auto& r) { r.Kind = 1; });
  session.RebuildTree();
  click(Light(0));
  ASSERT_EQ(state.model.SelectedSlot.index(), 0);
  click(Light(1));
  view.answers = {BoxAnswer::Yes, BoxAnswer::Ok};
  logic.tree.deleteClick();
  logic.tree.treeView1KeyUp(46);
  EXPECT_EQ(rec(*Slot::device(0)).Address, 0);
  EXPECT_EQ(rec(*Slot::device(4)).Address, 4);
  EXPECT_EQ(questionTexts(),
            (std::vector<std::string>{"Select an item first", "Select an item first"}));
  EXPECT_FALSE(state.model.FlagModificado());
}

TEST_F(UiCore, EntryWithoutSlotOfItsKindLeavesTheSelectionAlone) {
  // A device slot whose Kind is not "device" is listed but has no slot by position.
  addDevice(4);
  fakes::EditRecord(state.model, *Slot::device(4), [&](auto& r) { r.Kind = 1; });
  session.RebuildTree();
  ASSERT_EQ(form.tree.lights.size(), 1u);
  state.model.SelectedSlot = *Slot::device(0);
  click(Light(0));
  EXPECT_EQ(state.model.SelectedSlot.index(), 0);
  EXPECT_FALSE(form.visible(ctl::ItemPanel));
}

// What a reader of the selection table relies on, row by row: the item panel shows exactly when
// an item is selected, never beside an installation-wide panel; the online-mode notice and the
// all-devices panel, whose operations do not check the mode, never show together, and offline
// the all-devices panel never shows at all.
TEST(SelectionTable, EachRowShowsOneKindOfPanelAndTheNoticeOnlyWhereNothingActs) {
  using tool::ui::Mode;
  using tool::ui::Selection;
  using tool::ui::Show;
  for (const tool::ui::SelectionRow& row : tool::ui::kSelectionLayout) {
    // Folds the row into one number, twice the selection plus the mode, so that a failure inside
    // the loop tells which row it came from.
    SCOPED_TRACE(static_cast<int>(row.selection) * 2 + static_cast<int>(row.mode));
    const bool item = row.selection == Selection::Device || row.selection == Selection::Group;
    EXPECT_EQ(row.selects, item);
    // Rows for Nothing are exempt from the item panel and wide panel checks, but the checks after
    // this block still apply to them.
    if (row.selection != Selection::Nothing) {
      EXPECT_EQ(row.editNodo.show, item ? Show::Yes : Show::No);
      const int wide = (row.allDevices.show == Show::Yes) + (row.allGroups.show == Show::Yes);
      // Read as a chain: the lights root offline shows no wide panel, nor does a device, a group
      // or an entry without slot; each remaining row must show exactly one, as the lights root
      // does online.
      EXPECT_EQ(wide, row.selection == Selection::LightsRoot && row.mode == Mode::Offline ? 0
                      : item || row.selection == Selection::NoSlot                        ? 0
                                                                                          : 1);
    }
    EXPECT_FALSE(row.allDevices.show == Show::Yes && row.connectPlease.show == Show::Yes);
    if (row.mode == Mode::Offline) {
      EXPECT_NE(row.allDevices.show, Show::Yes);
      // Offline nothing that talks to the line is shown for an item.
      EXPECT_NE(row.localize.show, Show::Yes);
      // Tested as "not Yes" instead of "No", because a row may also leave the buttons as they
      // were, which is what the offline group does.
      EXPECT_NE(row.membershipButtons, Show::Yes);
    }
  }
}

// One case of the layout test: the mode and kind of item to click, then the positions expected. A
// top of -1 means hidden, so no real position may be negative.
struct Layout {
  const char* name;
  bool online;
  bool group;
  // Expected after the click: top of GroupBox3, GroupLocalize (-1: hidden), GroupBox5 (-1: hidden),
  // PanelConnectPlease (-1: hidden), and whether the four membership buttons show.
  int box3, localize, box5, please;
  bool memberButtons;
};
// Found by the test framework through the argument's namespace; without it a failing case would be
// printed as raw bytes instead of its name.
void PrintTo(const Layout& c, std::ostream* os) {
  *os << c.name;
}

// UiCore already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class SelectionLayout : public UiCore, public ::testing::WithParamInterface<Layout> {};

TEST_P(SelectionLayout, PlacesThePanelsOfTheItem) {
  const Layout& l = GetParam();
  addDevice(5);
  addGroup(3);
  session.RebuildTree();
  if (l.online) logic.connection.button19Click();
  click(l.group ? Group(0) : Light(0));

  EXPECT_TRUE(form.visible(ctl::ItemPanel));
  EXPECT_TRUE(form.visible(ctl::ParametersBox));
  EXPECT_EQ(form.c(ctl::ParametersBox).top, l.box3);
  EXPECT_FALSE(form.visible(ctl::AllDevicesPanel));
  EXPECT_FALSE(form.visible(ctl::AllGroupsPanel));
  if (l.localize < 0) {
    EXPECT_FALSE(form.visible(ctl::LocalizeBox));
    EXPECT_FALSE(form.visible(ctl::AddressBox));
  } else {
    EXPECT_TRUE(form.visible(ctl::LocalizeBox));
    EXPECT_TRUE(form.visible(ctl::AddressBox));
    EXPECT_EQ(form.c(ctl::LocalizeBox).top, l.localize);
  }
  if (l.box5 < 0) {
    EXPECT_FALSE(form.visible(ctl::MembershipBox));
    EXPECT_FALSE(form.c(ctl::MembershipBox).enabled.value_or(true));
  } else {
    EXPECT_TRUE(form.visible(ctl::MembershipBox));
    EXPECT_TRUE(form.c(ctl::MembershipBox).enabled.value_or(false));
    EXPECT_EQ(form.c(ctl::MembershipBox).top, l.box5);
  }
  if (l.please < 0) {
    EXPECT_FALSE(form.visible(ctl::OnlineModeNotice));
  } else {
    EXPECT_TRUE(form.visible(ctl::OnlineModeNotice));
    EXPECT_EQ(form.c(ctl::OnlineModeNotice).top, l.please);
  }
  if (l.online || !l.group) {
    for (const Control b :
         {ctl::RecallGroupsOfDevice, ctl::SendGroupsOfDevice, ctl::RecallScenesOfDevice,
          ctl::SendScenesOfDevice, ctl::SendChangesOfDevice})
      EXPECT_EQ(form.visible(b), l.memberButtons) << b;
  }
  EXPECT_EQ(form.c(ctl::AddressEdit).text, l.group ? "3" : "5");
  EXPECT_EQ(state.AddressAtSelection, l.group ? 3 : 5);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SelectionLayout,
    ::testing::Values(Layout{"OnlineDevice", true, false, 72, 182, 240, -1, true},
                      Layout{"OnlineGroup", true, true, 10, 122, -1, -1, true},
                      Layout{"OfflineDevice", false, false, 8, -1, 122, 414, false},
                      // Offline, a group's membership buttons stay as they were.
                      Layout{"OfflineGroup", false, true, 8, -1, -1, 384, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiCore, OfflineGroupShowsRecallGroupsOnly) {
  addGroup(3);
  session.RebuildTree();
  click(Group(0));
  EXPECT_TRUE(form.visible(ctl::RecallGroupsOfDevice));
}

TEST_F(UiCore, RootsShowTheInstallationPanels) {
  click(kLightsRoot);
  EXPECT_FALSE(form.visible(ctl::ItemPanel));
  EXPECT_TRUE(form.visible(ctl::OnlineModeNotice));  // offline
  EXPECT_FALSE(form.visible(ctl::AllDevicesPanel));
  logic.connection.button19Click();
  click(kLightsRoot);
  EXPECT_TRUE(form.visible(ctl::AllDevicesPanel));
  EXPECT_EQ(form.c(ctl::AllDevicesPanel).top, 72);
  EXPECT_EQ(form.c(ctl::AllDevicesPanel).left, 272);
  EXPECT_FALSE(form.visible(ctl::OnlineModeNotice));
  click(kGroupsRoot);
  EXPECT_TRUE(form.visible(ctl::AllGroupsPanel));
  EXPECT_FALSE(form.visible(ctl::AllDevicesPanel));
  EXPECT_EQ(form.c(ctl::AllGroupsPanel).top, 28);
}

TEST_F(UiCore, DisconnectWithTheLightsRootSelectedHidesTheAllDevicesPanel) {
  logic.connection.button19Click();
  click(kLightsRoot);
  ASSERT_TRUE(form.visible(ctl::AllDevicesPanel));
  logic.connection.daliPlugClick();  // disconnect: the panels are refreshed as for a click
  EXPECT_FALSE(state.FlagOnline);
  EXPECT_FALSE(form.visible(ctl::AllDevicesPanel));
  EXPECT_TRUE(form.visible(ctl::OnlineModeNotice));
  EXPECT_EQ(form.c(ctl::OnlineModeNotice).top, 384);
}

TEST_F(UiCore, MultiSelectionHidesTheItemPanel) {
  addDevice(1);
  addDevice(2);
  session.RebuildTree();
  click(Light(0));
  ASSERT_TRUE(form.visible(ctl::ItemPanel));
  form.select({Light(0), Light(1)});
  logic.tree.treeView1Click();
  logic.tree.treeView1MouseUp();
  EXPECT_FALSE(form.visible(ctl::ItemPanel));
  EXPECT_FALSE(form.visible(ctl::AllGroupsPanel));
  EXPECT_TRUE(form.visible(ctl::OnlineModeNotice));
}

TEST_F(UiCore, AddNodeAtSixtyFourDevicesRefuses) {
  for (int a = 0; a < 64; ++a) addDevice(a);
  view.answers = {BoxAnswer::Ok};
  logic.tree.addNodeClick();
  EXPECT_EQ(questionTexts(), std::vector<std::string>{"Max number of nodes reached"});
  EXPECT_FALSE(form.visible(ctl::AddNodePanel));
  EXPECT_TRUE(form.c(ctl::TreePanel).enabled.value_or(false));
  EXPECT_FALSE(state.model.FlagModificado());
}

TEST_F(UiCore, AddNodeCancelledStillMarksModified) {
  form.c(ctl::AddNodeType).items = {"Balast", "Emergency"};
  logic.tree.addNodeClick();
  EXPECT_TRUE(form.visible(ctl::AddNodePanel));
  EXPECT_EQ(form.c(ctl::AddNodePanel).top, 240);
  EXPECT_EQ(form.c(ctl::AddNodePanel).left, 198);
  EXPECT_FALSE(form.c(ctl::TreePanel).enabled.value_or(true));
  logic.tree.nodeSelCancelClick();
  EXPECT_FALSE(form.visible(ctl::AddNodePanel));
  EXPECT_TRUE(form.c(ctl::TreePanel).enabled.value_or(false));
  EXPECT_TRUE(state.model.FlagModificado());
  EXPECT_TRUE(form.tree.lights.empty());
}

TEST_F(UiCore, AddNodeListsFreeAddressesAndAddsTheChosenOne) {
  form.c(ctl::AddNodeType).items = {"Balast", "Emergency"};
  addDevice(0);
  addDevice(2);
  fakes::EditRecord(state.model, *Slot::device(3), [&](auto& r) {
    r.SceneLevel[4] = 77;
  });  // the other bytes of the slot keep their values
  logic.tree.addNodeClick();
  const auto& items = form.c(ctl::AddNodeAddress).items;
  ASSERT_EQ(items.size(), 62u);
  EXPECT_EQ(items[0], "1");
  EXPECT_EQ(items[1], "3");
  EXPECT_EQ(form.c(ctl::AddNodeType).index, 0);
  form.c(ctl::AddNodeAddress).index = 1;
  form.c(ctl::AddNodeType).index = 1;
  logic.tree.nodeSelOkClick();
  EXPECT_EQ(rec(*Slot::device(3)).Address, 3);
  EXPECT_EQ(rec(*Slot::device(3)).DeviceType, 1);
  EXPECT_EQ(rec(*Slot::device(3)).SceneLevel[4], 77);
  EXPECT_EQ(form.tree.lights[2], "DALI Emergency Balast (A3)");
  EXPECT_GT(form.c(ctl::AddNode).focusCount, 0);
  EXPECT_TRUE(sent().empty());  // nothing goes to the bus
}

TEST_F(UiCore, AddGroupLimitAndChoice) {
  for (int g = 0; g < 16; ++g) addGroup(g);
  view.answers = {BoxAnswer::Ok};
  logic.tree.addGroupClick();
  EXPECT_EQ(questionTexts(), std::vector<std::string>{"Max number of groups reached"});
  EXPECT_FALSE(form.visible(ctl::AddGroupPanel));

  fakes::EditRecord(state.model, *Slot::group(4), [&](auto& r) { r.Address = 0xFF; });
  fakes::EditRecord(state.model, *Slot::group(9), [&](auto& r) { r.Address = 0xFF; });
  logic.tree.addGroupClick();
  EXPECT_EQ(form.c(ctl::AddGroupNumber).items, (std::vector<std::string>{"4", "9"}));
  form.c(ctl::AddGroupNumber).index = 1;
  logic.tree.grupoSelOkClick();
  EXPECT_EQ(rec(*Slot::group(9)).Address, 9);
  EXPECT_EQ(rec(*Slot::group(9)).Kind, 1);
  EXPECT_EQ(form.tree.groups.size(), 15u);
  EXPECT_TRUE(state.model.FlagModificado());
}

TEST_F(UiCore, DeletingThreeEntriesAsksOnceWithThePluralText) {
  addDevice(1);
  addDevice(4);
  addDevice(6);
  addGroup(2);
  fakes::EditRecord(state.model, *Slot::device(4), [&](auto& r) { r.GroupMember[2] = 1; });
  fakes::EditRecord(state.model, *Slot::device(4), [&](auto& r) { r.DeviceType = 1; });
  session.RebuildTree();
  form.select({Light(0), Light(1), Group(0)});
  view.answers = {BoxAnswer::Yes};
  logic.tree.deleteClick();
  EXPECT_EQ(questionTexts(),
            std::vector<std::string>{"Delete items. Do you really want to continue?"});
  EXPECT_EQ(rec(*Slot::device(1)).Address, 0xFF);
  EXPECT_EQ(rec(*Slot::device(4)).Address, 0xFF);
  EXPECT_EQ(rec(*Slot::group(2)).Address, 0xFF);
  EXPECT_EQ(rec(*Slot::device(6)).Address, 6);
  // Cleared, not wiped: type and kind stay, memberships go, Changed is set.
  EXPECT_EQ(rec(*Slot::device(4)).DeviceType, 1);
  EXPECT_EQ(rec(*Slot::device(4)).GroupMember[2], 0);
  EXPECT_EQ(rec(*Slot::device(4)).Changed, 1);
  EXPECT_EQ(form.tree.lights, std::vector<std::string>{"DALI Balast (A6)"});
  EXPECT_EQ(form.current, kLightsRoot);
  EXPECT_EQ(form.c(ctl::AddressEdit).text, "2");  // the last cleared slot's address
  EXPECT_TRUE(state.model.FlagModificado());
}

TEST_F(UiCore, DeleteAnsweredNoChangesNothing) {
  addDevice(1);
  session.RebuildTree();
  click(Light(0));
  view.answers = {BoxAnswer::No};
  logic.tree.deleteClick();
  EXPECT_EQ(questionTexts(),
            std::vector<std::string>{"Delete item. Do you really want to continue?"});
  EXPECT_EQ(rec(*Slot::device(1)).Address, 1);
  EXPECT_FALSE(state.model.FlagModificado());
}

// A root counts as no item: the Delete key (code 46) on it and the button with nothing selected
// both end in the same message, and no slot is cleared.
TEST_F(UiCore, DeleteKeyOnARootOrWithoutSelectionAsksToSelect) {
  addDevice(1);
  session.RebuildTree();
  form.select({kLightsRoot});
  view.answers = {BoxAnswer::Ok, BoxAnswer::Ok};
  logic.tree.treeView1KeyUp(46);
  form.select({});
  logic.tree.deleteClick();
  EXPECT_EQ(questionTexts(),
            (std::vector<std::string>{"Select an item first", "Select an item first"}));
  EXPECT_EQ(rec(*Slot::device(1)).Address, 1);
}

TEST_F(UiCore, DeleteKeyDeletesTheSelectedEntry) {
  addDevice(1);
  addDevice(8);
  session.RebuildTree();
  click(Light(1));
  view.answers = {BoxAnswer::Yes};
  logic.tree.treeView1KeyUp(46);
  EXPECT_EQ(rec(*Slot::device(8)).Address, 0xFF);
  EXPECT_EQ(form.tree.lights.size(), 1u);
  // Another key only runs the selection.
  logic.tree.treeView1KeyUp(40);
  // The count is still the one from the delete above, so key 40 asked nothing.
  EXPECT_EQ(view.questions.size(), 1u);
}

TEST_F(UiCore, RemoveEmptyGroupAsksOnlyForAnEmptyGroup) {
  addDevice(1);
  addGroup(3);
  fakes::EditRecord(state.model, *Slot::device(1), [&](auto& r) { r.GroupMember[3] = 1; });
  logic.tree.removeEmptyGroup(3);
  EXPECT_TRUE(view.questions.empty());
  fakes::EditRecord(state.model, *Slot::device(1), [&](auto& r) { r.GroupMember[3] = 0; });
  view.answers = {BoxAnswer::Yes};
  logic.tree.removeEmptyGroup(3);
  EXPECT_EQ(questionTexts(),
            std::vector<std::string>{"This group does not contain any node, delete group?"});
  EXPECT_EQ(rec(*Slot::group(3)).Address, 0xFF);
  EXPECT_EQ(rec(*Slot::group(3)).Kind, 0xFF);
  EXPECT_TRUE(form.tree.groups.empty());
}

TEST_F(UiCore, AddressBoxTakesOnlyShortAddressesWhileOnline) {
  addDevice(9);
  session.RebuildTree();
  click(Light(0));
  form.setText(ctl::AddressEdit, "70");  // offline: stays as typed
  EXPECT_EQ(form.c(ctl::AddressEdit).text, "70");
  logic.connection.button19Click();
  click(Light(0));
  form.setText(ctl::AddressEdit, "70");
  EXPECT_EQ(form.c(ctl::AddressEdit).text, "9");
  form.setText(ctl::AddressEdit, "12");
  EXPECT_EQ(form.c(ctl::AddressEdit).text, "12");
  form.setText(ctl::AddressEdit, "x1");
  EXPECT_EQ(form.c(ctl::AddressEdit).text, "x1");
}

}  // namespace
}  // namespace uitest
