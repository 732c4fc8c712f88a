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
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
  const char* name;
  Press press = Press::Mouse;
};
const std::vector<Control>& FrameSendingControls() {
  static const std::vector<Control> kControls{
      {"Button5"},
      {"Button6"},
      {"Button7"},
      {"Button8"},
      {"Button9"},
      {"Button10"},
      {"Button11"},
      {"Button12"},
      {"Button13"},
      {"Button14"},
      {"Button15"},
      {"ComboBox1", Press::KeyDown},
      {"Button16"},
      {"BotonEmergencia"},
      {"Button22"},
      {"Button23"},
      {"Button24"},
      {"ButtonDALIParams"},
      {"Button20"},
      {"Button21"},
      {"TrackBar2", Press::KeyEnd},
      {"BotonGrupos"},
      {"Button27"},
      {"BotonEnviarGrupos"},
      {"ButtonEnviaEscenasNodo"},
      {"ButtonSendChangesNodo"},
      {"ButtonRecallScenes"},
      {"BotonRecallGruposTodos"},
      {"BotonRecallScenesTodos"},
      {"ButtonSendGroups"},
      {"ButtonSendChanges"},
      {"GridGrupos", Press::Cell},
      {"TreeView1", Press::DoubleClick},
      {"Detect"},
      {"Reset"},
      {"Expand"},
      {"ButtonCheckAddresses"},
      {"ButtonReplace"},
      {"DALI_Plug"},
      {"On_KNX"},
      {"Off_KNX"},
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
      auto& r = session().state.model.record(*Slot::device(a));
      r.Address = static_cast<uint8_t>(a);
      r.Kind = tool::model::kKindDevice;
      r.DeviceType = static_cast<uint8_t>(a);
      r.GroupMember[3] = 1;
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
  void clickCell(const char* grid, int column, int row) {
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

 protected:
  // The boxes, answered as a person does: OK to the question of the sends, anything else (a box
  // that a press should not have brought up) recorded and closed with Escape.
  void answerBox(QMessageBox* box) override {
    if (box->text() == kAskSend) {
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
  const char* ownControl = nullptr;  // its own control, usable while it runs
  std::function<void(OperationsWindow&)> meanwhile = nullptr;
};

auto OnRoot() {
  return [](OperationsWindow& t) { t.clickTree({TreeRoot::Lights, -1}); };
}
auto Clicks(const char* name) {
  return [name](OperationsWindow& t) { QTest::mouseClick(t.form->control(name), Qt::LeftButton); };
}
// The device at tree position `position` selected, the parameter panel closed.
void SelectDevice(OperationsWindow& t, int position) {
  if (t.form->controlVisible("Emergencia"))
    QTest::mouseClick(t.form->control("Button25"), Qt::LeftButton);
  if (t.form->controlVisible("Dimmer"))
    QTest::mouseClick(t.form->control("Cerrar"), Qt::LeftButton);
  t.clickTree({TreeRoot::Lights, position});
}
// "Device DALI Parameters" of the selected device: the parameter panel opens with what it reads.
void OpenParameters(OperationsWindow& t) {
  QTest::mouseClick(t.form->control("ButtonDALIParams"), Qt::LeftButton);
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
    if (t.form->controlVisible("Emergencia")) return;
    ParameterPanelOf(1)(t);
    QTest::mouseClick(t.form->control("BotonEmergencia"), Qt::LeftButton);
    ASSERT_TRUE(t.waitIdle());
  };
}

std::vector<Kind> Kinds() {
  return {
      {"SendGroupsAndScenes", OnRoot(), Clicks("ButtonSendGroups")},
      {"RecallGroupsAndScenes", OnRoot(), Clicks("ButtonRecallScenes")},
      // The line as it was and nothing known of it, so that each run reads and sends the same.
      {"SendChanges",
       [](OperationsWindow& t) {
         t.reloadLine();
         OnRoot()(t);
       },
       Clicks("ButtonSendChanges")},
      {"ParameterReading", [](OperationsWindow& t) { SelectDevice(t, 0); }, OpenParameters},
      {"EmergencyReading",
       [](OperationsWindow& t) {
         if (t.form->controlVisible("Emergencia"))
           QTest::mouseClick(t.form->control("Button25"), Qt::LeftButton);
         else
           ParameterPanelOf(1)(t);
       },
       Clicks("BotonEmergencia")},
      {"StartFunctionTest", EmergencyPanel(), Clicks("Button22")},
      {"SendCommand",
       [](OperationsWindow& t) {
         if (!t.form->controlVisible("Dimmer")) ParameterPanelOf(0)(t);
         t.clickCell("StringGrid1", 0, 6);
         qobject_cast<QSlider*>(t.form->control("TrackBar1"))->setValue(9);
       },
       Clicks("Button16")},
      {"Dimming", OnRoot(),
       [](OperationsWindow& t) { QTest::keyClick(t.form->control("TrackBar2"), Qt::Key_End); },
       "TrackBar2",
       [](OperationsWindow& t) { QTest::keyClick(t.form->control("TrackBar2"), Qt::Key_Home); }},
      {"Localize",
       [](OperationsWindow& t) {
         t.clickTree({TreeRoot::Lights, 0});
       },
       Clicks("Button5")},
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
      if (k.ownControl != nullptr && std::string_view(c.name) == k.ownControl) continue;
      if (press(c)) acted.emplace_back(c.name);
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

// The issue's own case: "Start Function Test", then "Start Duration Test" while the first one's
// frames are out. Only START FUNCTION TEST goes out, right after its own ENABLE DEVICE TYPE 1.
TEST_F(OperationsWindow, StartDurationTestWhileTheFunctionTestGoesOutDoesNothing) {
  EmergencyPanel()(*this);
  frames.clear();
  onFrame = [&] {
    if (frames.size() == 1) QTest::mouseClick(w("Button24"), Qt::LeftButton);
  };
  QTest::mouseClick(w("Button22"), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  onFrame = nullptr;
  QTest::qWait(100);
  EXPECT_EQ(frames, (std::vector<Frame>{{170, 0xC1, 1}, {171, 3, 227}}));
  EXPECT_EQ(qobject_cast<QLabel*>(w("LabelEmergencyTest"))->text().toStdString(),
            "Start Function Test sent to node 1");
}

// End, then Home while the first level is out: the slider shows 0 and the gear end at 0.
TEST_F(OperationsWindow, TheSliderEndsAtTheLevelItShows) {
  OnRoot()(*this);
  frames.clear();
  auto* slider = qobject_cast<QSlider*>(w("TrackBar2"));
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
  QWidget* on = w("Button5");
  on->setFocus();
  frames.clear();
  QTest::keyClick(on, Qt::Key_Space);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(frames, (std::vector<Frame>{{170, 0, 254}}));
  EXPECT_EQ(QApplication::focusWidget(), on);

  // A cell of the group matrix: the table changes, the matrix keeps the focus.
  clickTree({TreeRoot::Groups, -1});
  QWidget* matrix = w("GridGrupos");
  matrix->setFocus();
  clickCell("GridGrupos", 4, 1);  // device 0, group 3
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(session().state.model.record(*Slot::device(0)).GroupMember[3], 0);
  EXPECT_EQ(QApplication::focusWidget(), matrix);
}

}  // namespace
}  // namespace uitest
