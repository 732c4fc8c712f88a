// Every question of the window shown as a real message box and answered as a person does: a
// mouse click on each of its buttons, Return (the default button), Escape, or the box's close
// button. What must follow each answer is checked on the line (the frames the tool sent, the
// simulated gear), in the table and in the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fakes/ProjectBytes.h"
#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

using piping::PipeMessageType;
using tool::model::Slot;

// How the person answers the box.
enum class Hand { Click, Return, Escape, CloseBox };

struct Way {
  Hand hand;
  std::string button;  // Click: the caption of the button clicked
};

std::string WayName(const Way& w) {
  switch (w.hand) {
    case Hand::Click:
      return "a click on \"" + w.button + "\"";
    case Hand::Return:
      return "Return";
    case Hand::Escape:
      return "Escape";
    case Hand::CloseBox:
      return "the box's close button";
  }
  return "";
}

// One box as it was shown, and the button its answer pressed.
struct ShownBox {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // captions, in the order the box lays them out
  std::string defaultButton;
  std::string escapeButton;
  std::string pressed;
};

std::string Caption(const QAbstractButton* b) {
  return b == nullptr ? std::string() : b->text().remove('&').toStdString();
}

class MessageBoxes : public Window {
 protected:
  // Answers the boxes as they open: the first ones by clicking the captions of `lead` (the
  // questions that come before the one under test), the next one by `way`, any later one with
  // Escape. Every box is recorded.
  void answerBoxes(std::vector<std::string> lead, Way way) {
    lead_ = std::move(lead);
    way_ = std::move(way);
    watch_.setInterval(5);
    QObject::connect(&watch_, &QTimer::timeout, [this] { answerOpenBox(); });
    watch_.start();
  }
  void TearDown() override {
    watch_.stop();
    QObject::disconnect(&watch_, nullptr, nullptr, nullptr);
    Window::TearDown();
  }

  // Lets the event loop run until pred holds or ms of real time have passed.
  bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
    for (int waited = 0; waited < ms && !pred(); waited += 10) QTest::qWait(10);
    return pred();
  }

  void goOnline() {
    plugin.connectResult = 0;
    QTest::mouseClick(w(ctl::Connect), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagOnline; }));
    pair.clearLogs();
    plugin.received.clear();
  }

  // A new window (a case's answer may close it), loaded as the user finds it.
  void freshWindow() {
    TearDown();
    shown.clear();
    pair.clearLogs();
    plugin.received.clear();
    plugin.gateway.reset();
    plugin.blocks.clear();  // an empty project: a case before may have saved one
    SetUp();
    // The window loads the project a second after it shows; the user acts after that.
    ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagLoaded; }));
  }

  std::vector<ShownBox> shown;

 private:
  void answerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    ShownBox s;
    s.title = box->windowTitle().toStdString();
    s.text = box->text().toStdString();
    const QList<QAbstractButton*> buttons = box->buttons();
    std::vector<QAbstractButton*> ordered(buttons.begin(), buttons.end());
    // The order a person reads them in: left to right.
    std::sort(ordered.begin(), ordered.end(),
              [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    for (QAbstractButton* b : ordered) s.buttons.push_back(Caption(b));
    s.defaultButton = Caption(box->defaultButton());
    s.escapeButton = Caption(box->escapeButton());
    const std::size_t index = shown.size();
    shown.push_back(s);
    // The button the answer pressed, however the box was closed.
    QObject::connect(box, &QDialog::finished,
                     [this, index, box] { shown[index].pressed = Caption(box->clickedButton()); });
    Way way{Hand::Escape, ""};
    if (index < lead_.size())
      way = {Hand::Click, lead_[index]};
    else if (index == lead_.size())
      way = way_;
    QWidget* keyTarget = box->focusWidget() != nullptr ? box->focusWidget() : box;
    switch (way.hand) {
      case Hand::Click: {
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : ordered)
          if (Caption(b) == way.button) target = b;
        if (target == nullptr) {
          ADD_FAILURE() << "no button \"" << way.button << "\" on \"" << s.text << "\"";
          box->reject();
          return;
        }
        QTest::mouseClick(target, Qt::LeftButton);
        break;
      }
      case Hand::Return:
        QTest::keyClick(keyTarget, Qt::Key_Return);
        break;
      case Hand::Escape:
        QTest::keyClick(keyTarget, Qt::Key_Escape);
        break;
      case Hand::CloseBox:
        // What the window manager's close button does: a close event for the box.
        box->close();
        break;
    }
  }

  QTimer watch_;
  std::vector<std::string> lead_;
  Way way_{Hand::Escape, ""};
};

using Check = std::function<bool(Window&)>;

// A question of the window: how it is brought up, its box, and what each of its answers must
// leave behind.
struct Question {
  const char* name;
  std::string text;
  std::vector<std::string> buttons;           // as laid out, left to right
  std::string returnGives;                    // the button Return presses
  std::string escapeGives;                    // the button Escape and the close box press
  bool online;                                // asked in online mode (after a real connect)
  std::function<void(MessageBoxes&)> before;  // the table, the line before the action
  std::function<void(MessageBoxes&)> act;     // what the person does to bring it up
  std::vector<std::string> lead;              // answers to the questions before it
  std::map<std::string, Check> after;         // by the button pressed
};

int Frames(const Window& t) {
  return t.plugin.count(PipeMessageType::DaliFrame);
}

bool Sends(Window& t) {
  return Frames(t) > 0;
}

bool SendsNothing(Window& t) {
  return t.pair.clientWrites().empty();
}

bool Used(Window& t, Slot slot) {
  return t.tool->session().state.model.record(slot).Address != tool::model::kEmptyAddress;
}

int Devices(Window& t) {
  return t.tool->session().state.model.CountDevices();
}

// Closed with Finish, after the eight project blocks when saved.
Check Closed(bool saved) {
  return [saved](Window& t) {
    const std::vector<uint8_t> types = t.sent();
    return !t.form->isVisible() && !types.empty() && types.back() == 8 &&
           (std::count(types.begin(), types.end(), 34) > 0) == saved;
  };
}

// Still open, nothing sent: the way back into the window.
bool Stays(Window& t) {
  return t.form->isVisible() && t.pair.clientWrites().empty();
}

// A mouse click on a control of the window.
std::function<void(MessageBoxes&)> ClickOn(Control control) {
  return [control](MessageBoxes& t) { QTest::mouseClick(t.w(control), Qt::LeftButton); };
}

// Device a added to the project and selected in the tree.
std::function<void(MessageBoxes&)> SelectDevice(int a) {
  return [a](MessageBoxes& t) {
    t.addDevice(a);
    t.tool->session().RebuildTree();
    int position = 0;
    for (int b = 0; b < a; ++b) position += Used(t, *Slot::device(b)) ? 1 : 0;
    t.form->selectTreeItem({tool::ui::TreeRoot::Lights, position});
    t.tool->session().events().click(ctl::Tree);
  };
}

sim::GearConfig Gear(uint8_t shortAddress, uint8_t type = 0) {
  sim::GearConfig g;
  g.shortAddress = shortAddress;
  g.deviceType = type;
  g.randomAddress = 0x100000u + shortAddress;
  return g;
}

// The project's devices and the gear on the line, before a Detect.
std::function<void(MessageBoxes&)> Detecting(const std::vector<int>& project,
                                             const std::vector<sim::GearConfig>& line) {
  return [project, line](MessageBoxes& t) {
    for (int a : project) t.addDevice(a);
    t.tool->session().RebuildTree();
    sim::LineDescription d;
    d.gear = line;
    t.plugin.useLine(d);
  };
}

std::vector<Question> Questions() {
  const std::vector<std::string> okCancel{"OK", "Cancel"};
  const std::vector<std::string> yesNo{"Yes", "No"};
  const std::vector<std::string> yesNoAll{"Yes", "Yes to all", "No", "No to all"};
  const std::map<std::string, Check> sendsOnOk{{"OK", Sends}, {"Cancel", SendsNothing}};
  auto withLine = [](const std::function<void(MessageBoxes&)>& f) {
    return [f](MessageBoxes& t) {
      t.plugin.useLine({});
      if (f) f(t);
    };
  };
  const char* add = " detected but not present in previus project, add?";
  const char* remove = " present in previus project but not detected, delete?";
  return {
      {"NewInitialization",
       "Caution: the DALI line will be initialized and any node address may change",
       okCancel,
       "OK",
       "Cancel",
       true,
       withLine(nullptr),
       ClickOn(ctl::NewInitialization),
       {},
       sendsOnOk},
      {"Detect",
       "Caution: the current configuration of the gateway may change",
       okCancel,
       "OK",
       "Cancel",
       true,
       withLine(nullptr),
       ClickOn(ctl::Detect),
       {},
       sendsOnOk},
      {"SystemExtension",
       "Caution: Nodes without an address will be initialized",
       okCancel,
       "OK",
       "Cancel",
       true,
       withLine(nullptr),
       ClickOn(ctl::SystemExtension),
       {},
       sendsOnOk},
      {"SendGroupsAndScenes",
       "DALI groups and scenes will be programmed",
       okCancel,
       "OK",
       "Cancel",
       true,
       withLine(SelectDevice(4)),
       ClickOn(ctl::SendGroupsAndScenes),
       {},
       sendsOnOk},
      {"SendChanges",
       "DALI groups and scenes will be programmed",
       okCancel,
       "OK",
       "Cancel",
       true,
       withLine(SelectDevice(4)),
       ClickOn(ctl::SendChanges),
       {},
       sendsOnOk},
      {"SendChangesOfTheDevice",
       "DALI groups and scenes will be programmed",
       okCancel,
       "OK",
       "Cancel",
       true,
       withLine(SelectDevice(4)),
       ClickOn(ctl::SendChangesOfDevice),
       {},
       sendsOnOk},
      // A deletion takes a deliberate Yes: Return keeps the device.
      {"DeleteItem",
       "Delete item. Do you really want to continue?",
       yesNo,
       "No",
       "No",
       false,
       SelectDevice(4),
       ClickOn(ctl::Delete),
       {},
       {{"Yes", [](Window& t) { return !Used(t, *Slot::device(4)); }},
        {"No", [](Window& t) { return Used(t, *Slot::device(4)); }}}},
      {"DeleteItems",
       "Delete items. Do you really want to continue?",
       yesNo,
       "No",
       "No",
       false,
       [](MessageBoxes& t) {
         t.addDevice(2);
         t.addDevice(6);
         t.tool->session().RebuildTree();
         t.form->tree()->selectAll();
       },
       ClickOn(ctl::Delete),
       {},
       {{"Yes", [](Window& t) { return Devices(t) == 0; }},
        {"No", [](Window& t) { return Devices(t) == 2; }}}},
      {"CancelWithChanges",
       "Exit without save changes?",
       yesNo,
       "No",
       "No",
       false,
       [](MessageBoxes& t) { t.tool->session().state.model.MarkModified(); },
       ClickOn(ctl::Cancel),
       {},
       {{"Yes",
         [](Window& t) { return !t.form->isVisible() && t.sent() == std::vector<uint8_t>{8}; }},
        {"No", Stays}}},
      // The close box of the window after a change: Cancel is the way back.
      {"SaveChanges",
       "Save changes?",
       {"Yes", "No", "Cancel"},
       "Yes",
       "Cancel",
       false,
       [](MessageBoxes& t) {
         t.addDevice(2);
         t.tool->session().state.model.MarkModified();
       },
       [](MessageBoxes& t) { t.form->close(); },
       {},
       {{"Yes", Closed(true)},
        {"No", Closed(false)},
        {"Cancel",
         [](Window& t) {
           return Stays(t) && t.tool->session().state.model.FlagModificado() &&
                  Used(t, *Slot::device(2));
         }}}},
      // The questions of the reconciliation after a Detect (its own question answered OK).
      {"AddOne",
       std::string("Node 3") + add,
       yesNo,
       "Yes",
       "No",
       true,
       Detecting({}, {Gear(3)}),
       ClickOn(ctl::Detect),
       {"OK"},
       {{"Yes", [](Window& t) { return Used(t, *Slot::device(3)); }},
        {"No", [](Window& t) { return Devices(t) == 0; }}}},
      // The same question for three gear: "Yes to all" takes the three, "No to all" none, and
      // Yes or No decide the first one only (the test answers the next ones with Escape).
      {"AddThree",
       std::string("Node 1") + add,
       yesNoAll,
       "Yes",
       "No",
       true,
       Detecting({}, {Gear(1), Gear(2), Gear(7)}),
       ClickOn(ctl::Detect),
       {"OK"},
       {{"Yes", [](Window& t) { return Devices(t) == 1 && Used(t, *Slot::device(1)); }},
        {"Yes to all", [](Window& t) { return Devices(t) == 3; }},
        {"No", [](Window& t) { return Devices(t) == 0; }},
        {"No to all", [](Window& t) { return Devices(t) == 0; }}}},
      {"DeleteOne",
       std::string("Node 5") + remove,
       yesNo,
       "No",
       "No",
       true,
       Detecting({5}, {}),
       ClickOn(ctl::Detect),
       {"OK"},
       {{"Yes", [](Window& t) { return Devices(t) == 0; }},
        {"No", [](Window& t) { return Used(t, *Slot::device(5)); }}}},
      {"DeleteThree",
       std::string("Node 4") + remove,
       yesNoAll,
       "No",
       "No",
       true,
       Detecting({4, 5, 9}, {}),
       ClickOn(ctl::Detect),
       {"OK"},
       {{"Yes", [](Window& t) { return Devices(t) == 2 && !Used(t, *Slot::device(4)); }},
        {"Yes to all", [](Window& t) { return Devices(t) == 0; }},
        {"No", [](Window& t) { return Devices(t) == 3; }},
        {"No to all", [](Window& t) { return Devices(t) == 3; }}}},
      {"ChangeType",
       "Node 2 present in previus project but with different type, change?",
       yesNo,
       "Yes",
       "No",
       true,
       Detecting({2}, {Gear(2, 6)}),
       ClickOn(ctl::Detect),
       {"OK"},
       {{"Yes",
         [](Window& t) {
           return t.tool->session().state.model.record(*Slot::device(2)).DeviceType == 6;
         }},
        {"No",
         [](Window& t) {
           return t.tool->session().state.model.record(*Slot::device(2)).DeviceType == 0;
         }}}},
      // The group matrix: the last member of group 3 leaves.
      {"DeleteEmptyGroup",
       "This group does not contain any node, delete group?",
       yesNo,
       "Yes",
       "No",
       false,
       [](MessageBoxes& t) {
         t.addDevice(0);
         auto& m = t.tool->session().state.model;
         fakes::EditRecord(m, *Slot::device(0), [&](auto& r) { r.GroupMember[3] = 1; });
         t.tool->session().EnsureGroup(3);
         t.tool->session().RebuildTree();
         t.form->selectTreeItem({tool::ui::TreeRoot::Groups, -1});
         t.tool->session().events().click(ctl::Tree);
       },
       [](MessageBoxes& t) {
         auto* grid = t.w<QTableWidget>(ctl::GroupMatrix);
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                           grid->visualRect(grid->model()->index(1, 4)).center());
       },
       {},
       {{"Yes", [](Window& t) { return !Used(t, *Slot::group(3)); }},
        {"No", [](Window& t) { return Used(t, *Slot::group(3)); }}}},
      // Apply to an address in use: refused, whatever closes the box.
      {"AddressInUse",
       "Address in use",
       {"OK"},
       "OK",
       "OK",
       true,
       withLine([](MessageBoxes& t) {
         t.addDevice(1);
         SelectDevice(4)(t);
         t.form->setText(ctl::AddressEdit, "1");
       }),
       ClickOn(ctl::ApplyAddress),
       {},
       {{"OK", [](Window& t) { return Used(t, *Slot::device(4)) && Frames(t) == 0; }}}},
  };
}

TEST_F(MessageBoxes, EveryQuestionAnsweredEveryWayDoesWhatTheAnswerSays) {
  for (const Question& q : Questions()) {
    std::vector<Way> ways;
    for (const std::string& b : q.buttons) ways.push_back({Hand::Click, b});
    for (Hand h : {Hand::Return, Hand::Escape, Hand::CloseBox}) ways.push_back({h, ""});
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(q.name) + ", " + WayName(way));
      freshWindow();
      if (q.online) goOnline();
      if (q.before) q.before(*this);
      pair.clearLogs();
      plugin.received.clear();
      answerBoxes(q.lead, way);
      q.act(*this);
      // The operation runs after the answer; let it end and its questions be answered.
      waitUntil([this] { return idle(); });
      QTest::qWait(30);
      ASSERT_GT(shown.size(), q.lead.size()) << "no box was shown";
      const ShownBox& box = shown[q.lead.size()];
      EXPECT_EQ(box.title, "Caution");
      EXPECT_EQ(box.text, q.text);
      EXPECT_EQ(box.buttons, q.buttons);
      EXPECT_EQ(box.defaultButton, q.returnGives);
      EXPECT_EQ(box.escapeButton, q.escapeGives);
      const std::string pressed = way.hand == Hand::Click    ? way.button
                                  : way.hand == Hand::Return ? q.returnGives
                                                             : q.escapeGives;
      // Closed by its close button, the box clicks none: the caller gets its escape button.
      if (way.hand != Hand::CloseBox) {
        EXPECT_EQ(box.pressed, pressed);
      }
      const auto check = q.after.find(pressed);
      ASSERT_NE(check, q.after.end()) << "no outcome for " << pressed;
      EXPECT_TRUE(check->second(*this)) << "after " << pressed;
    }
  }
}

// "Yes to all" on the first of 64 questions of a Detect over a full line: one box, the 64
// devices in the project and in the tree, and the log says how many were added.
TEST_F(MessageBoxes, YesToAllTakesAFullLineWithOneClick) {
  freshWindow();
  goOnline();
  std::vector<sim::GearConfig> line;
  for (uint8_t a = 0; a < 64; ++a) line.push_back(Gear(a, a % 8));
  Detecting({}, line)(*this);
  std::vector<std::string> logged;
  form->setLogListener([&](std::string_view l) { logged.emplace_back(l); });
  answerBoxes({"OK"}, {Hand::Click, "Yes to all"});
  QTest::mouseClick(w(ctl::Detect), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return idle(); }, 20000));
  QTest::qWait(30);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Node 0 detected but not present in previus project, add?");
  EXPECT_EQ(shown[1].pressed, "Yes to all");
  EXPECT_EQ(Devices(*this), 64);
  for (uint8_t a = 0; a < 64; ++a)
    EXPECT_EQ(tool->session().state.model.record(*Slot::device(a)).DeviceType, a % 8);
  EXPECT_EQ(form->treeItem({tool::ui::TreeRoot::Lights, -1})->childCount(), 64);
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[logged.size() - 2], "Detection process is complete");
  EXPECT_EQ(logged.back(), "Nodes added to the project: 64 of 64");
  form->setLogListener(nullptr);
}

TEST_F(MessageBoxes, ABoxWithOkAloneGivesOkWhicheverWayItIsClosed) {
  // The KNX LED offline: "Please connect first to bus", and nothing goes out whatever the answer.
  for (const Way& way : {Way{Hand::Click, "OK"}, Way{Hand::Return, ""}, Way{Hand::Escape, ""},
                         Way{Hand::CloseBox, ""}}) {
    SCOPED_TRACE(WayName(way));
    freshWindow();
    pair.clearLogs();
    answerBoxes({}, way);
    QTest::mouseClick(w(ctl::KnxLedOn), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Please connect first to bus");
    EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(shown[0].escapeButton, "OK");
    if (way.hand != Hand::CloseBox) {
      EXPECT_EQ(shown[0].pressed, "OK");
    }
    EXPECT_TRUE(pair.clientWrites().empty());
    EXPECT_TRUE(form->isVisible());
  }
}

// "On" and "Off" of "KNX Led on/off" clicked with the mouse: the shape, as the window paints it,
// shows what the device took; a write it did not take leaves the shape and says so in the log.
TEST_F(MessageBoxes, TheKnxLedShowsWhatTheDeviceTook) {
  ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagLoaded; }));
  goOnline();
  auto painted = [this] {
    QWidget* shape = w(ctl::KnxLed);
    const QImage image = shape->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2).rgb() & 0xFFFFFFu;
  };
  auto log = [this] { return w<QPlainTextEdit>(ctl::Log)->toPlainText().toStdString(); };
  const uint32_t silver = 0xC0C0C0, lime = 0x00FF00;
  ASSERT_EQ(painted(), silver);

  plugin.progLedResult = 1;  // not delivered
  QTest::mouseClick(w(ctl::KnxLedOn), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(plugin.lastProgLed.at(6), 0x9F);
  EXPECT_EQ(painted(), silver);
  EXPECT_NE(log().find("KNX Led On not acknowledged"), std::string::npos) << log();

  plugin.progLedResult = 0;
  QTest::mouseClick(w(ctl::KnxLedOn), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(painted(), lime);
  plugin.progLedResult = 1;
  QTest::mouseClick(w(ctl::KnxLedOff), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(plugin.lastProgLed.at(6), 0x1E);
  EXPECT_EQ(painted(), lime) << "the LED is still on";
  EXPECT_NE(log().find("KNX Led Off not acknowledged"), std::string::npos);
  plugin.progLedResult = 0;
  QTest::mouseClick(w(ctl::KnxLedOff), Qt::LeftButton);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(painted(), silver);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(form->isEnabled());
}

// The broadcast dimming slider dragged by its handle with the mouse: one level goes out, the one
// where the drag ended.
TEST_F(MessageBoxes, TheDimmingSliderSendsWhereTheDragEnds) {
  goOnline();
  form->selectTreeItem({tool::ui::TreeRoot::Lights, -1});
  tool->session().events().click(ctl::Tree);
  auto* slider = w<QSlider>(ctl::BroadcastDimmer);
  ASSERT_TRUE(slider->isVisible());
  ASSERT_EQ(slider->value(), 0);
  pair.clearLogs();
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = slider->orientation();
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = slider->value();
  const QRect handle =
      slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(slider, &e);
  };
  QPoint at = handle.center();
  send(QEvent::MouseButtonPress, at, Qt::LeftButton);
  for (int step = 0; step < 8; ++step) {
    at.rx() += (slider->width() / 2 - handle.width() / 2) / 8;
    send(QEvent::MouseMove, at, Qt::LeftButton);
  }
  EXPECT_TRUE(pair.clientWrites().empty()) << "a level went out during the drag";
  send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  QTest::qWait(20);
  const int level = slider->value();
  EXPECT_GT(level, 100);
  EXPECT_LT(level, 154);
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& m : pair.clientWrites())
    if (m.at(0) == 0) frames.push_back(m);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].at(12), level);  // D2: the broadcast level
}

}  // namespace
}  // namespace uitest
