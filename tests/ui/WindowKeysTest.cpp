// Return and Escape pressed with the focus in every edit, list, grid, the tree and the log of the
// real window, each where the person meets it (the item panel online, the parameter and
// emergency panels, the group matrix, the Add panels): the window never saves, closes or asks
// to leave; Return in the address box is Apply, Return in a scene field keeps the typed level
// as leaving the field does, and Return and Escape in an Add panel are its OK and Cancel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fakes/ProjectBytes.h"
#include "tool/core/Controls.h"
#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

using tool::core::ControlKind;
using tool::model::Slot;

class WindowKeys : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagLoaded; }));
    // Nothing here may ask: a question would be the window trying to leave or to delete.
    form->setBoxResponder([this](std::string_view text, tool::BoxButtons) {
      questions.emplace_back(text);
      return tool::BoxAnswer::No;
    });
    // Device 4, an emergency unit, on the line and in the project; group 2.
    sim::GearConfig gear;
    gear.shortAddress = 4;
    gear.deviceType = 1;
    gear.randomAddress = 0x123456;
    sim::LineDescription line;
    line.gear = {gear};
    plugin.useLine(line);
    addDevice(4);
    fakes::EditRecord(tool->session().state.model, *Slot::device(4),
                      [&](auto& r) { r.DeviceType = 1; });
    tool->session().EnsureGroup(2);
    tool->session().RebuildTree();
    plugin.connectResult = 0;
    QTest::mouseClick(w(ctl::Connect), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagOnline; }));
  }
  void TearDown() override {
    form->setBoxResponder(nullptr);
    Window::TearDown();
  }

  bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
    for (int waited = 0; waited < ms && !pred(); waited += 10) QTest::qWait(10);
    return pred();
  }

  // Device 4 selected in the tree.
  void selectDevice() {
    int position = 0;
    for (int a = 0; a < 4; ++a) position += tool->session().state.model.isUsed(*Slot::device(a));
    form->selectTreeItem({tool::ui::TreeRoot::Lights, position});
    tool->session().events().click(ctl::Tree);
    ASSERT_EQ(tool->session().state.model.SelectedSlot.index(), 4);
  }

  // Presses the key with the focus on the control, as the person does after clicking into it.
  void press(Control name, Qt::Key key) {
    QWidget* c = w(name);
    ASSERT_NE(c, nullptr) << name;
    ASSERT_TRUE(c->isVisible()) << name << " is not on the screen";
    c->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), c) << name;
    pressed.insert(name);
    QTest::keyClick(c, key);
    QTest::qWait(10);
  }

  // Neither key did anything: no question, nothing sent, the window open.
  void expectNothing(Control name) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      SCOPED_TRACE(std::string(name.name()) + (key == Qt::Key_Escape ? ", Escape" : ", Return"));
      const std::size_t writes = pair.clientWrites().size();
      press(name, key);
      EXPECT_TRUE(questions.empty()) << questions.front();
      EXPECT_EQ(pair.clientWrites().size(), writes);
      EXPECT_TRUE(form->isVisible());
      questions.clear();
    }
  }

  std::vector<std::string> questions;
  std::set<Control> pressed;
};

TEST_F(WindowKeys, NoKeyInAnEditAListOrAGridLeavesTheWindow) {
  // The item panel of a device, online, and the left column.
  selectDevice();
  ASSERT_TRUE(w(ctl::ItemPanel)->isVisible());
  for (int n = 0; n < 16; ++n) expectNothing(ctl::SceneLevelEdit(n));
  for (int n = 1; n <= 6; ++n) expectNothing(ctl::ComboPar(n));
  expectNothing(ctl::Tree);
  expectNothing(ctl::Log);

  // The group matrix.
  form->selectTreeItem({tool::ui::TreeRoot::Groups, -1});
  tool->session().events().click(ctl::Tree);
  expectNothing(ctl::GroupMatrix);

  // The parameter panel of the device and its emergency panel, with their values read.
  selectDevice();
  QTest::mouseClick(w(ctl::OpenDeviceParameters), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return w(ctl::DeviceParametersPanel)->isVisible(); }));
  expectNothing(ctl::ParameterGrid);
  expectNothing(ctl::RecallSceneList);
  QTest::mouseClick(w(ctl::OpenEmergency), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return w(ctl::EmergencyPanel)->isVisible(); }));
  expectNothing(ctl::EmergencyGrid);
  QTest::mouseClick(w(ctl::CloseEmergency), Qt::LeftButton);
  QTest::mouseClick(w(ctl::CloseDeviceParameters), Qt::LeftButton);

  // The Add panels: Return is their OK, Escape their Cancel, from their lists too.
  int devices = 1;
  for (const Control list : {ctl::AddNodeAddress, ctl::AddNodeType}) {
    SCOPED_TRACE(list);
    QTest::mouseClick(w(ctl::AddNode), Qt::LeftButton);
    press(list, Qt::Key_Escape);
    EXPECT_TRUE(w(ctl::AddNodePanel)->isHidden());
    EXPECT_EQ(tool->session().state.model.CountDevices(), devices);
    QTest::mouseClick(w(ctl::AddNode), Qt::LeftButton);
    press(list, Qt::Key_Return);
    EXPECT_TRUE(w(ctl::AddNodePanel)->isHidden());
    EXPECT_EQ(tool->session().state.model.CountDevices(), ++devices);
    EXPECT_TRUE(questions.empty());
  }
  QTest::mouseClick(w(ctl::AddGroup), Qt::LeftButton);
  press(ctl::AddGroupNumber, Qt::Key_Escape);
  EXPECT_TRUE(w(ctl::AddGroupPanel)->isHidden());
  EXPECT_EQ(tool->session().state.model.CountGroups(), 1);
  QTest::mouseClick(w(ctl::AddGroup), Qt::LeftButton);
  press(ctl::AddGroupNumber, Qt::Key_Return);
  EXPECT_TRUE(w(ctl::AddGroupPanel)->isHidden());
  EXPECT_EQ(tool->session().state.model.CountGroups(), 2);

  // The address box: Escape does nothing, Return is Apply (the device moves to 20 on the line
  // and in the project), and the window stays.
  selectDevice();
  auto* address = w<QLineEdit>(ctl::AddressEdit);
  address->setFocus();
  address->selectAll();
  QTest::keyClicks(address, "20");
  const std::size_t writes = pair.clientWrites().size();
  press(ctl::AddressEdit, Qt::Key_Escape);
  EXPECT_EQ(pair.clientWrites().size(), writes);
  press(ctl::AddressEdit, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([this] { return idle(); }));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(tool->session().state.model.isUsed(*Slot::device(20)));
  EXPECT_FALSE(tool->session().state.model.isUsed(*Slot::device(4)));
  EXPECT_EQ(plugin.gateway->line().gear(0).shortAddress(), 20);
  const std::vector<uint8_t> types = sent();
  EXPECT_EQ(std::count(types.begin(), types.end(), 8), 0) << "Finish went out";

  // Every edit, list and grid of the window, the tree and the log had both keys (Edit2 is the
  // frame header, never shown).
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    switch (row.kind) {
      case ControlKind::Edit:
      case ControlKind::ComboBox:
      case ControlKind::Grid:
      case ControlKind::Tree:
      case ControlKind::Memo:
        if (row.control != ctl::FrameHeader) {
          EXPECT_TRUE(pressed.count(row.control) > 0) << row.name();
        }
        break;
      default:
        break;
    }
  }
}

// A scene level typed and confirmed with Return is the one in the table, as when the person
// leaves the field with Tab; neither sends anything (leaving a scene field sends nothing) nor
// ends the session, so "Send Scenes" sends it afterwards.
TEST_F(WindowKeys, ReturnInASceneFieldKeepsTheLevelAsLeavingTheFieldDoes) {
  selectDevice();
  const auto& record = tool->session().state.model.record(*Slot::device(4));
  for (auto [field, scene, leave] :
       {std::tuple{ctl::Edit5, 2, Qt::Key_Return}, std::tuple{ctl::Edit6, 3, Qt::Key_Tab}}) {
    SCOPED_TRACE(field);
    auto* edit = w<QLineEdit>(field);
    edit->setFocus();
    edit->selectAll();
    const std::size_t writes = pair.clientWrites().size();
    QTest::keyClicks(edit, "120");
    QTest::keyClick(edit, leave);
    QTest::qWait(10);
    EXPECT_EQ(record.SceneLevel[scene], 120);
    EXPECT_TRUE(tool->session().state.model.FlagModificado());
    EXPECT_EQ(pair.clientWrites().size(), writes);
    EXPECT_TRUE(form->isVisible());
  }
  QTest::mouseClick(w(ctl::SendScenesOfDevice), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([this] { return idle(); }));
  EXPECT_EQ(plugin.gateway->line().gear(0).scene(2), 120);
  EXPECT_EQ(plugin.gateway->line().gear(0).scene(3), 120);
}

}  // namespace
}  // namespace uitest
