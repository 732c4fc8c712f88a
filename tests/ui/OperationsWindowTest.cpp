// The device operations in the real window, offscreen, on the whole chain (the plugin's real
// channel server and live device bridge, the host's live connection, the simulated gateway): each
// frame-sending control pressed with the mouse or the keyboard while each kind of sequence runs.
// The line carries only the sequence, whole and in its order, and the presses did nothing, then
// or later; the first press after the end acts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/ProjectBytes.h"
#include "ui/ChainWindow.h"

namespace uitest {
namespace {

using tool::core::TreeItemRef;
using tool::core::TreeRoot;
using tool::model::Slot;

constexpr const char* kAskSend = "DALI groups and scenes will be programmed";

// Every control whose action puts a frame on the line, and how a person presses it.
enum class Press { Mouse, KeyDown, KeyEnd, Cell, DoubleClick };
struct Control {
  tool::core::Control name;
  Press press = Press::Mouse;
};
const std::vector<Control>& FrameSendingControls() {
  static const std::vector<Control> kControls{
      {ctl::LocalizeOn},
      {ctl::LocalizeOff},
      {ctl::CheckOff},
      {ctl::CheckDimBrighter},
      {ctl::CheckDimDarker},
      {ctl::CheckMaximumLevel},
      {ctl::CheckStepBrighter},
      {ctl::CheckStepDarker},
      {ctl::CheckMinimumLevel},
      {ctl::CheckMinimumStepBrighter},
      {ctl::CheckStepDarkerOff},
      {ctl::RecallSceneList, Press::KeyDown},
      {ctl::SendParameter},
      {ctl::OpenEmergency},
      {ctl::StartFunctionTest},
      {ctl::StopTest},
      {ctl::StartDurationTest},
      {ctl::OpenDeviceParameters},
      {ctl::BroadcastMaximumLevel},
      {ctl::BroadcastOff},
      {ctl::BroadcastDimmer, Press::KeyEnd},
      {ctl::RecallGroupsOfDevice},
      {ctl::RecallScenesOfDevice},
      {ctl::SendGroupsOfDevice},
      {ctl::SendScenesOfDevice},
      {ctl::SendChangesOfDevice},
      {ctl::RecallGroupsAndScenes},
      {ctl::RecallGroupsOfAll},
      {ctl::RecallScenesOfAll},
      {ctl::SendGroupsAndScenes},
      {ctl::SendChanges},
      {ctl::GroupMatrix, Press::Cell},
      {ctl::Tree, Press::DoubleClick},
      {ctl::Detect},
      {ctl::NewInitialization},
      {ctl::SystemExtension},
      {ctl::CheckAddresses},
      {ctl::ReplaceDevice},
      {ctl::Connect},
      {ctl::KnxLedOn},
      {ctl::KnxLedOff},
  };
  return kControls;
}

sim::LineDescription Line() {
  sim::GearConfig zero = chain::Chain::Gear(0);
  zero.groups = 0b101;
  return chain::Chain::Line({zero, chain::Chain::Gear(1, 1)});
}

class OperationsWindow : public ChainWindow {
 public:
  void SetUp() override {
    start(Line());
    for (int a : {0, 1}) {
      fakes::PutDevice(session().state.model, a, static_cast<uint8_t>(a));
      fakes::EditRecord(session().state.model, *Slot::device(a),
                        [](tool::model::NodeRecord& r) { r.GroupMember[3] = 1; });
    }
    session().RebuildTree();
    ASSERT_TRUE(connect());
    frames.clear();
  }

  sim::ControlGear& gear(uint8_t a) { return *gateway().line().findByShortAddress(a); }
  // The gear as the line file has them, and the tool knowing nothing of them.
  void reloadLine() {
    gateway().load(Line());
    session().known().forgetAll();
  }
  void clickCell(tool::core::Control grid, int column, int row) {
    auto* g = qobject_cast<QTableWidget*>(w(grid));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                      g->visualRect(g->model()->index(row, column)).center());
  }
  // The control pressed as a person presses it; false when it was disabled (it takes nothing).
  bool press(const Control& c) {
    QWidget* target = w(c.name);
    const bool enabled = target->isEnabled();
    switch (c.press) {
      case Press::Mouse:
        QTest::mouseClick(target, Qt::LeftButton);
        break;
      case Press::KeyDown:
        QTest::keyClick(target, Qt::Key_Down);
        break;
      case Press::KeyEnd:
        QTest::keyClick(target, Qt::Key_End);
        break;
      case Press::Cell:
        clickCell(c.name, 4, 1);
        break;
      case Press::DoubleClick:
        doubleClickTree({TreeRoot::Lights, 1});
        break;
    }
    return enabled;
  }

  std::vector<std::string> unexpectedBoxes;
  std::vector<std::string> okTo;  // further questions answered OK with the mouse

 protected:
  // The boxes, answered as a person does: OK to the question of the sends, anything else (a box
  // that a press should not have brought up) recorded and closed with Escape.
  void answerBox(QMessageBox* box) override {
    if (box->text() == kAskSend ||
        std::find(okTo.begin(), okTo.end(), box->text().toStdString()) != okTo.end()) {
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
      return;
    }
    unexpectedBoxes.push_back(box->text().toStdString());
    QTest::keyClick(box, Qt::Key_Escape);
  }
};

// A kind of sequence: how the window is brought to it before each run, the press that starts it,
// and what the person does meanwhile as part of it (the dimming: Home after End).
struct Kind {
  const char* name;
  std::function<void(OperationsWindow&)> prepare;
  std::function<void(OperationsWindow&)> start;
  std::optional<tool::core::Control> ownControl{};  // its own control, usable while it runs
  std::function<void(OperationsWindow&)> meanwhile = nullptr;
};

auto OnRoot() {
  return [](OperationsWindow& t) { t.clickTree({TreeRoot::Lights, -1}); };
}
auto Clicks(tool::core::Control name) {
  return [name](OperationsWindow& t) { QTest::mouseClick(t.form->control(name), Qt::LeftButton); };
}
// The device at tree position `position` selected, the parameter panel closed.
void SelectDevice(OperationsWindow& t, int position) {
  if (t.form->controlVisible(ctl::EmergencyPanel))
    QTest::mouseClick(t.form->control(ctl::CloseEmergency), Qt::LeftButton);
  if (t.form->controlVisible(ctl::DeviceParametersPanel))
    QTest::mouseClick(t.form->control(ctl::CloseDeviceParameters), Qt::LeftButton);
  t.clickTree({TreeRoot::Lights, position});
}
// "Device DALI Parameters" of the selected device: the parameter panel opens with what it reads.
void OpenParameters(OperationsWindow& t) {
  QTest::mouseClick(t.form->control(ctl::OpenDeviceParameters), Qt::LeftButton);
}
// The parameter panel of the device at tree position `position`, opened anew.
auto ParameterPanelOf(int position) {
  return [position](OperationsWindow& t) {
    SelectDevice(t, position);
    OpenParameters(t);
    ASSERT_TRUE(t.waitIdle());
  };
}
auto EmergencyPanel() {
  return [](OperationsWindow& t) {
    if (t.form->controlVisible(ctl::EmergencyPanel)) return;
    ParameterPanelOf(1)(t);
    QTest::mouseClick(t.form->control(ctl::OpenEmergency), Qt::LeftButton);
    ASSERT_TRUE(t.waitIdle());
  };
}

std::vector<Kind> Kinds() {
  return {
      {"SendGroupsAndScenes", OnRoot(), Clicks(ctl::SendGroupsAndScenes)},
      {"RecallGroupsAndScenes", OnRoot(), Clicks(ctl::RecallGroupsAndScenes)},
      // The line as it was and nothing known of it, so that each run reads and sends the same.
      {"SendChanges",
       [](OperationsWindow& t) {
         t.reloadLine();
         OnRoot()(t);
       },
       Clicks(ctl::SendChanges)},
      {"ParameterReading", [](OperationsWindow& t) { SelectDevice(t, 0); }, OpenParameters},
      {"EmergencyReading",
       [](OperationsWindow& t) {
         if (t.form->controlVisible(ctl::EmergencyPanel))
           QTest::mouseClick(t.form->control(ctl::CloseEmergency), Qt::LeftButton);
         else
           ParameterPanelOf(1)(t);
       },
       Clicks(ctl::OpenEmergency)},
      {"StartFunctionTest", EmergencyPanel(), Clicks(ctl::StartFunctionTest)},
      {"SendCommand",
       [](OperationsWindow& t) {
         if (!t.form->controlVisible(ctl::DeviceParametersPanel)) ParameterPanelOf(0)(t);
         t.clickCell(ctl::ParameterGrid, 0, 6);
         qobject_cast<QSlider*>(t.form->control(ctl::ParameterSlider))->setValue(9);
       },
       Clicks(ctl::SendParameter)},
      {"Dimming", OnRoot(),
       [](OperationsWindow& t) {
         QTest::keyClick(t.form->control(ctl::BroadcastDimmer), Qt::Key_End);
       },
       ctl::BroadcastDimmer,
       [](OperationsWindow& t) {
         QTest::keyClick(t.form->control(ctl::BroadcastDimmer), Qt::Key_Home);
       }},
      {"Localize",
       [](OperationsWindow& t) {
         t.clickTree({TreeRoot::Lights, 0});
       },
       Clicks(ctl::LocalizeOn)},
  };
}

class Interleaving : public OperationsWindow, public ::testing::WithParamInterface<Kind> {};

TEST_P(Interleaving, APressWhileASequenceRunsDoesNothingAndTheLineCarriesTheSequenceWhole) {
  const Kind& k = GetParam();
  // The sequence alone, as the reference.
  k.prepare(*this);
  frames.clear();
  onFrame = [&] {
    if (frames.size() == 1 && k.meanwhile) k.meanwhile(*this);
  };
  k.start(*this);
  ASSERT_TRUE(waitIdle());
  onFrame = nullptr;
  const std::vector<Frame> whole = frames;
  ASSERT_FALSE(whole.empty());

  // Again, every other frame-sending control pressed while the answer to its first frame (the
  // second of a longer one) is awaited.
  k.prepare(*this);
  frames.clear();
  const std::size_t at = whole.size() > 1 ? 2 : 1;
  std::vector<std::string> acted;
  bool pressed = false;
  onFrame = [&] {
    if (frames.size() == 1 && k.meanwhile) k.meanwhile(*this);
    if (frames.size() != at || pressed) return;
    pressed = true;
    for (const Control& c : FrameSendingControls()) {
      if (k.ownControl == c.name) continue;
      if (press(c)) acted.emplace_back(c.name.name());
    }
  };
  k.start(*this);
  ASSERT_TRUE(waitIdle());
  onFrame = nullptr;
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(acted.empty()) << "usable while the sequence ran: "
                             << ::testing::PrintToString(acted);
  EXPECT_TRUE(unexpectedBoxes.empty()) << ::testing::PrintToString(unexpectedBoxes);
  // Nothing the presses asked for comes later either.
  QTest::qWait(300);
  EXPECT_EQ(frames, whole);
  EXPECT_TRUE(session().state.FlagOnline);

  // The first press after the end acts.
  k.prepare(*this);
  frames.clear();
  k.start(*this);
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(frames.empty());
}

void PrintTo(const Kind& k, std::ostream* os) {
  *os << k.name;
}

INSTANTIATE_TEST_SUITE_P(EachKindOfSequence, Interleaving, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// The case seen on a unit: "Start Function Test", then "Start Duration Test" while the first one's
// frames are out. Only START FUNCTION TEST goes out, right after its own ENABLE DEVICE TYPE 1.
TEST_F(OperationsWindow, StartDurationTestWhileTheFunctionTestGoesOutDoesNothing) {
  EmergencyPanel()(*this);
  frames.clear();
  onFrame = [&] {
    if (frames.size() == 1) QTest::mouseClick(w(ctl::StartDurationTest), Qt::LeftButton);
  };
  QTest::mouseClick(w(ctl::StartFunctionTest), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  onFrame = nullptr;
  QTest::qWait(100);
  EXPECT_EQ(frames, (std::vector<Frame>{{170, 0xC1, 1}, {171, 3, 227}}));
  EXPECT_EQ(qobject_cast<QLabel*>(w(ctl::LabelEmergencyTest))->text().toStdString(),
            "Start Function Test sent to node 1");
}

// End, then Home while the first level is out: the slider shows 0 and the gear end at 0.
TEST_F(OperationsWindow, TheSliderEndsAtTheLevelItShows) {
  OnRoot()(*this);
  frames.clear();
  auto* slider = qobject_cast<QSlider*>(w(ctl::BroadcastDimmer));
  onFrame = [&] {
    if (frames.size() == 1) QTest::keyClick(slider, Qt::Key_Home);
  };
  QTest::keyClick(slider, Qt::Key_End);
  ASSERT_TRUE(waitIdle());
  onFrame = nullptr;
  EXPECT_EQ(slider->value(), 0);
  EXPECT_EQ(frames, (std::vector<Frame>{{170, 0xFE, 254}, {170, 0xFE, 0}}));
  for (uint8_t a : {0, 1}) EXPECT_EQ(gear(a).actualLevel(), 0) << int(a);
}

// While a sequence runs the control that started it is disabled and gives up the keyboard focus;
// once the line is free the focus is back on it, so a keyboard user goes on where they were.
TEST_F(OperationsWindow, TheFocusComesBackToTheControlPressedOnceTheLineIsFree) {
  clickTree({TreeRoot::Lights, 0});
  QWidget* on = w(ctl::LocalizeOn);
  on->setFocus();
  frames.clear();
  QTest::keyClick(on, Qt::Key_Space);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(frames, (std::vector<Frame>{{170, 0, 254}}));
  EXPECT_EQ(QApplication::focusWidget(), on);

  // A cell of the group matrix: the table changes, the matrix keeps the focus.
  clickTree({TreeRoot::Groups, -1});
  QWidget* matrix = w(ctl::GroupMatrix);
  matrix->setFocus();
  clickCell(ctl::GroupMatrix, 4, 1);  // device 0, group 3
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(session().state.model.record(*Slot::device(0)).GroupMember[3], 0);
  EXPECT_EQ(QApplication::focusWidget(), matrix);
}

// ---- the lights and the gateway end as the window showed them -------------------------------

// Timer5 ticks on the test clock: the blink's next switch, and whatever the window does with it.
void NextBlinkTick(OperationsWindow& t) {
  t.clock.advance(2000);
  // The window's event loop runs every tick that fell due.
  ASSERT_TRUE(QTest::qWaitFor(
      [&t] {
        const std::optional<int64_t> due = t.session().timers().nextDue();
        return !due || *due > t.clock.nowMs();
      },
      5000));
  ASSERT_TRUE(t.waitIdle());
}

// Device 0 is switched off with the mouse, then blinks until it is on; a click on device 1 ends
// the blink: device 0 is off again, as it was, and device 1 never blinks.
TEST_F(OperationsWindow, ABlinkLeftForAnotherDeviceLeavesTheFirstLightAsItWas) {
  clickTree({TreeRoot::Lights, 0});
  QTest::mouseClick(w(ctl::Button6), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(gear(0).actualLevel(), 0);
  QTest::mouseClick(w(ctl::Button26), Qt::LeftButton);
  EXPECT_EQ(form->caption(ctl::Button26), "Blink Off");
  ASSERT_TRUE(waitIdle());
  for (int tick = 0; tick < 3 && gear(0).actualLevel() != 254; ++tick) NextBlinkTick(*this);
  ASSERT_EQ(gear(0).actualLevel(), 254) << "the light did not blink";

  clickTree({TreeRoot::Lights, 1});
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(form->caption(ctl::Button26), "Blink On");
  EXPECT_EQ(gear(0).actualLevel(), 0);
  frames.clear();
  for (int tick = 0; tick < 3; ++tick) NextBlinkTick(*this);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(gear(1).actualLevel(), 254);
  EXPECT_EQ(gear(0).actualLevel(), 0);
  EXPECT_TRUE(unexpectedBoxes.empty());
}

// The parameter panel of device 0 covers the tree and the log; Detect, clicked in the top bar
// with the mouse, closes it at once, so its lines are seen from the first frame, and the words
// under the progress bar say how far it is; once the tree is rebuilt, device 0 is selected again
// and the item panel shows it.
TEST_F(OperationsWindow, DetectWithTheParameterPanelOpenShowsItsLogAndKeepsTheSelection) {
  clickTree({TreeRoot::Lights, 0});
  QTest::mouseClick(w(ctl::ButtonDALIParams), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(w(ctl::Dimmer)->isVisible());
  ASSERT_FALSE(w(ctl::Memo1)->isVisible());
  okTo = {"Caution: the current configuration of the gateway may change"};
  // A quick gateway: the scan of 64 addresses in a second or two of the window's time.
  sim::LineDescription quick = Line();
  quick.gateway.latencyMs = 20;
  gateway().load(quick);
  bool logHidden = false;
  auto* words = qobject_cast<QLabel*>(w(ctl::LabelProgress));
  QWidget* bar = w(ctl::ProgressBar1);
  std::vector<std::string> shown;
  bool besideTheBar = true;
  onFrame = [&] {
    logHidden = logHidden || !w(ctl::Memo1)->isVisible();
    if (!words->isVisible()) return;
    if (shown.empty() || shown.back() != words->text().toStdString())
      shown.push_back(words->text().toStdString());
    // Under the bar, left of O.K., inside the window.
    const QRect r = words->geometry();
    besideTheBar = besideTheBar && r.top() >= bar->geometry().bottom() &&
                   r.right() < w(ctl::Button35)->geometry().left() && r.left() >= 0;
  };
  QTest::mouseClick(w(ctl::Detect), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  onFrame = nullptr;

  EXPECT_FALSE(frames.empty());
  EXPECT_FALSE(logHidden);
  for (const char* want :
       {"Detect: address 0, 1 of 64, 0 found so far", "Detect: address 1, 2 of 64, 1 found so far",
        "Detect: address 63, 64 of 64, 2 found so far"})
    EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end()) << want;
  EXPECT_TRUE(besideTheBar);
  EXPECT_FALSE(words->isVisible());
  EXPECT_FALSE(w(ctl::Dimmer)->isVisible());
  EXPECT_TRUE(w(ctl::TreeView1)->isVisible());
  EXPECT_NE(form->text(ctl::Memo1).find("Detection process is complete"), std::string::npos);
  QTreeWidgetItem* device0 = form->treeItem({TreeRoot::Lights, 0});
  ASSERT_NE(device0, nullptr);
  EXPECT_TRUE(device0->isSelected());
  EXPECT_EQ(form->tree()->currentItem(), device0);
  EXPECT_TRUE(w(ctl::EditNodo)->isVisible());
  EXPECT_EQ(form->text(ctl::DirDali), "0");
  EXPECT_TRUE(unexpectedBoxes.empty()) << unexpectedBoxes.front();
}

// "Recall Groups" of device 0 (in groups 0 and 2 on the line), clicked with the mouse: the tree's
// "DALI Groups" lists both groups at once, and device 0 stays selected.
TEST_F(OperationsWindow, RecallGroupsOfADeviceListsItsGroupsInTheTree) {
  clickTree({TreeRoot::Lights, 0});
  QTreeWidgetItem* groups = form->treeItem({TreeRoot::Groups, -1});
  ASSERT_EQ(groups->childCount(), 0);
  QTest::mouseClick(w(ctl::BotonGrupos), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  groups = form->treeItem({TreeRoot::Groups, -1});
  ASSERT_EQ(groups->childCount(), 2);
  EXPECT_EQ(groups->child(0)->text(0).toStdString(), "DALI Group  (G0)");
  EXPECT_EQ(groups->child(1)->text(0).toStdString(), "DALI Group  (G2)");
  EXPECT_TRUE(form->treeItem({TreeRoot::Lights, 0})->isSelected());
  EXPECT_TRUE(w(ctl::GroupBox5)->isVisible());
  EXPECT_TRUE(unexpectedBoxes.empty());
}

// "On" of the KNX LED with the mouse, then the window's close box: the tool switches the LED off
// before it ends, and the gateway leaves programming mode.
TEST_F(OperationsWindow, ClosingWithTheLedOnSwitchesItOffBeforeTheEnd) {
  QTest::mouseClick(w(ctl::On_KNX), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(gateway().programmingModeByte(), 0x9F);

  form->close();
  ASSERT_TRUE(QTest::qWaitFor([this] { return tool->logic().close.finished(); }, 5000));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(gateway().programmingModeByte(), 0x1E);
  EXPECT_TRUE(unexpectedBoxes.empty());
}

}  // namespace
}  // namespace uitest
