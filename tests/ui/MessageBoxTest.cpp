// Every question of the window shown as a real message box and answered as a person does: a
// mouse click on one of its buttons, Return (the default button) or Escape. What must follow
// the answer is checked on the line (the frames the tool sent) and in the table.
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
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

using piping::PipeMessageType;
using tool::model::Slot;

// How the person answers the box.
enum class Hand { ClickFirst, ClickSecond, Return, Escape };

const char* HandName(Hand h) {
  switch (h) {
    case Hand::ClickFirst:
      return "click on the first button";
    case Hand::ClickSecond:
      return "click on the second button";
    case Hand::Return:
      return "Return";
    case Hand::Escape:
      return "Escape";
  }
  return "";
}

// One box as it was shown, and the button the answer pressed.
struct ShownBox {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // captions, in the order the box lays them out
  std::string defaultButton;
  std::string pressed;
};

class MessageBoxes : public Window {
 protected:
  // Answers the first message box that opens with `hand`; a later box (the question of an
  // operation's end, say) is answered with Escape. Every box is recorded.
  void answerBoxesWith(Hand hand) {
    hand_ = hand;
    watch_.setInterval(5);
    QObject::connect(&watch_, &QTimer::timeout, [this] { answerOpenBox(); });
    watch_.start();
  }
  void TearDown() override {
    watch_.stop();
    Window::TearDown();
  }

  // Lets the event loop run until pred holds or ms of real time have passed.
  bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
    for (int waited = 0; waited < ms && !pred(); waited += 10) QTest::qWait(10);
    return pred();
  }

  void goOnline() {
    plugin.connectResult = 0;
    QTest::mouseClick(w("DALI_Plug"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagOnline; }));
    pair.clearLogs();
    plugin.received.clear();
  }

  std::vector<ShownBox> shown;

 private:
  void answerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    ShownBox s;
    s.title = box->windowTitle().toStdString();
    s.text = box->text().toStdString();
    const QList<QAbstractButton*> buttons = box->buttons();
    std::vector<QAbstractButton*> ordered(buttons.begin(), buttons.end());
    // The order a person reads them in: left to right.
    std::sort(ordered.begin(), ordered.end(),
              [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    for (QAbstractButton* b : ordered) s.buttons.push_back(b->text().remove('&').toStdString());
    if (QPushButton* d = box->defaultButton())
      s.defaultButton = d->text().remove('&').toStdString();
    const Hand hand = shown.empty() ? hand_ : Hand::Escape;
    // The accept button (OK, Yes) comes first as the box is read, whatever the platform's order.
    QAbstractButton* first = box->button(QMessageBox::Ok);
    if (box->button(QMessageBox::Yes) != nullptr) first = box->button(QMessageBox::Yes);
    QAbstractButton* second = box->button(QMessageBox::Cancel);
    if (box->button(QMessageBox::No) != nullptr) second = box->button(QMessageBox::No);
    shown.push_back(s);
    ShownBox& recorded = shown.back();
    QObject::connect(box, &QMessageBox::buttonClicked, [&recorded](QAbstractButton* b) {
      recorded.pressed = b->text().remove('&').toStdString();
    });
    QWidget* keyTarget = box->focusWidget() != nullptr ? box->focusWidget() : box;
    switch (hand) {
      case Hand::ClickFirst:
        QTest::mouseClick(first, Qt::LeftButton);
        break;
      case Hand::ClickSecond:
        ASSERT_NE(second, nullptr) << "the box has one button";
        QTest::mouseClick(second, Qt::LeftButton);
        break;
      case Hand::Return:
        QTest::keyClick(keyTarget, Qt::Key_Return);
        break;
      case Hand::Escape:
        QTest::keyClick(keyTarget, Qt::Key_Escape);
        break;
    }
  }

  QTimer watch_;
  Hand hand_ = Hand::Escape;
};

// A question of the window, how it is brought up, and what its accepting answer does.
struct Question {
  const char* name;
  const char* text;
  std::vector<std::string> buttons;
  bool online;                          // asked in online mode (after a real connect)
  const char* control;                  // the control clicked to bring it up
  std::function<void(Window&)> before;  // the table before the click
  // True when what the accepting answer does has happened.
  std::function<bool(Window&)> accepted;
  // True when nothing of it has happened (the table and the line as before the click).
  std::function<bool(Window&)> refused;
};

int Frames(const Window& t) {
  return t.plugin.count(PipeMessageType::DaliFrame);
}

bool DeviceKept(Window& t, int a) {
  return t.tool->session().state.model.record(*Slot::device(a)).Address == a;
}

std::vector<Question> Questions() {
  const std::vector<std::string> okCancel{"OK", "Cancel"};
  const std::vector<std::string> yesNo{"Yes", "No"};
  auto sendsFrames = [](Window& t) { return Frames(t) > 0; };
  auto sendsNothing = [](Window& t) { return t.pair.clientWrites().empty(); };
  auto selectDevice = [](Window& t) {
    t.addDevice(4);
    t.tool->session().RebuildTree();
    t.form->selectTreeItem({tool::ui::TreeRoot::Lights, 0});
    t.tool->session().events().click("TreeView1");
    t.pair.clearLogs();
  };
  return {
      {"NewInitialization",
       "Caution: the DALI line will be initialized and any node address may change", okCancel, true,
       "Reset", nullptr, sendsFrames, sendsNothing},
      {"Detect", "Caution: the current configuration of the gateway may change", okCancel, true,
       "Detect", nullptr, sendsFrames, sendsNothing},
      {"SystemExtension", "Caution: Nodes without an address will be initialized", okCancel, true,
       "Expand", nullptr, sendsFrames, sendsNothing},
      {"SendGroupsAndScenes", "DALI groups and scenes will be programmed", okCancel, true,
       "ButtonSendGroups", selectDevice, sendsFrames, sendsNothing},
      {"SendChanges", "DALI groups and scenes will be programmed", okCancel, true,
       "ButtonSendChanges", selectDevice, sendsFrames, sendsNothing},
      {"SendChangesOfTheDevice", "DALI groups and scenes will be programmed", okCancel, true,
       "ButtonSendChangesNodo", selectDevice, sendsFrames, sendsNothing},
      {"DeleteItem", "Delete item. Do you really want to continue?", yesNo, false, "Delete",
       selectDevice, [](Window& t) { return !DeviceKept(t, 4); },
       [](Window& t) { return DeviceKept(t, 4); }},
      {"CancelWithChanges", "Exit without save changes?", yesNo, false, "Button36",
       [](Window& t) { t.tool->session().state.model.FlagModificado = true; },
       [](Window& t) {
         return !t.form->isVisible() && t.pair.clientWrites().size() == 1 &&
                t.pair.clientWrites()[0][0] == 8;
       },
       [](Window& t) { return t.form->isVisible() && t.pair.clientWrites().empty(); }},
  };
}

struct Answer {
  Hand hand;
  bool accepts;  // the box's first button (OK, Yes) was pressed
};

const Answer kAnswers[] = {{Hand::ClickFirst, true},
                           {Hand::ClickSecond, false},
                           {Hand::Return, true},
                           {Hand::Escape, false}};

TEST_F(MessageBoxes, EveryQuestionMeansWhatTheUserAnswered) {
  // One window per case: a case's answer may close it.
  for (const Question& q : Questions()) {
    for (const Answer& a : kAnswers) {
      SCOPED_TRACE(std::string(q.name) + ", " + HandName(a.hand));
      TearDown();
      shown.clear();
      pair.clearLogs();
      plugin.received.clear();
      SetUp();
      // The window loads the project a second after it shows; the user acts after that.
      ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagLoaded; }));
      if (q.online) goOnline();
      if (q.before) q.before(*this);
      pair.clearLogs();
      plugin.received.clear();
      answerBoxesWith(a.hand);
      ASSERT_NE(w(q.control), nullptr);
      QTest::mouseClick(w(q.control), Qt::LeftButton);
      // The operation runs after the answer; let it end.
      waitUntil([this] { return !tool->session().state.InLongOperation; });
      QTest::qWait(20);
      ASSERT_FALSE(shown.empty()) << "no box was shown";
      const ShownBox& box = shown.front();
      EXPECT_EQ(box.title, "Caution");
      EXPECT_EQ(box.text, q.text);
      EXPECT_EQ(box.buttons, q.buttons);
      EXPECT_EQ(box.defaultButton, q.buttons.front());
      EXPECT_EQ(box.pressed, a.accepts ? q.buttons.front() : q.buttons.back());
      if (a.accepts)
        EXPECT_TRUE(q.accepted(*this));
      else
        EXPECT_TRUE(q.refused(*this));
    }
  }
}

TEST_F(MessageBoxes, ABoxWithOkAloneGivesOkWhicheverWayItIsClosed) {
  // The KNX LED offline: "Please connect first to bus", and nothing goes out whatever the answer.
  ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagLoaded; }));
  pair.clearLogs();
  for (Hand hand : {Hand::ClickFirst, Hand::Return, Hand::Escape}) {
    SCOPED_TRACE(HandName(hand));
    shown.clear();
    answerBoxesWith(hand);
    QTest::mouseClick(w("On_KNX"), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Please connect first to bus");
    EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(shown[0].pressed, "OK");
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
    QWidget* shape = w("ShapeProgMode");
    const QImage image = shape->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2).rgb() & 0xFFFFFFu;
  };
  auto log = [this] { return w<QPlainTextEdit>("Memo1")->toPlainText().toStdString(); };
  const uint32_t silver = 0xC0C0C0, lime = 0x00FF00;
  ASSERT_EQ(painted(), silver);

  plugin.progLedResult = 1;  // not delivered
  QTest::mouseClick(w("On_KNX"), Qt::LeftButton);
  EXPECT_EQ(plugin.lastProgLed.at(6), 0x9F);
  EXPECT_EQ(painted(), silver);
  EXPECT_NE(log().find("KNX Led On not acknowledged"), std::string::npos) << log();

  plugin.progLedResult = 0;
  QTest::mouseClick(w("On_KNX"), Qt::LeftButton);
  EXPECT_EQ(painted(), lime);
  plugin.progLedResult = 1;
  QTest::mouseClick(w("Off_KNX"), Qt::LeftButton);
  EXPECT_EQ(plugin.lastProgLed.at(6), 0x1E);
  EXPECT_EQ(painted(), lime) << "the LED is still on";
  EXPECT_NE(log().find("KNX Led Off not acknowledged"), std::string::npos);
  plugin.progLedResult = 0;
  QTest::mouseClick(w("Off_KNX"), Qt::LeftButton);
  EXPECT_EQ(painted(), silver);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(MessageBoxes, SaveChangesOnCloseSavesOnYesOnly) {
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(HandName(a.hand));
    TearDown();
    shown.clear();
    pair.clearLogs();
    plugin.received.clear();
    SetUp();
    ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagLoaded; }));
    addDevice(2);
    tool->session().state.model.FlagModificado = true;
    answerBoxesWith(a.hand);
    form->close();  // the close box
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Save changes?");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_FALSE(form->isVisible());
    // Saved or not, the run ends with Finish.
    const std::vector<uint8_t> types = sent();
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), 8);
    EXPECT_EQ(std::count(types.begin(), types.end(), 34) > 0, a.accepts);
  }
}

// The broadcast dimming slider dragged by its handle with the mouse: one level goes out, the one
// where the drag ended.
TEST_F(MessageBoxes, TheDimmingSliderSendsWhereTheDragEnds) {
  goOnline();
  form->selectTreeItem({tool::ui::TreeRoot::Lights, -1});
  tool->session().events().click("TreeView1");
  auto* slider = w<QSlider>("TrackBar2");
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
