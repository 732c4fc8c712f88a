// A line in service in the real window, offscreen, on the whole chain: "Check addresses" under
// "DALI Lights" and "Replace device" in a device's Address box, pressed with the mouse, their
// questions shown as real message boxes and answered with the mouse, the simulated line and the
// project looked at afterwards.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "fakes/ProjectBytes.h"
#include "tool/commissioning/LineInService.h"
#include "ui/ChainWindow.h"

namespace uitest {
namespace {

namespace text = tool::commissioning::text;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;
using tool::model::Slot;

// A box as it was shown: its text and its buttons, left to right.
struct ShownBox {
  std::string text;
  std::vector<std::string> buttons;
  bool operator==(const ShownBox&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ShownBox& b) {
  os << '"' << b.text << "\" [";
  for (const std::string& c : b.buttons) os << c << ' ';
  return os << ']';
}

const std::vector<std::string> kYesNo{"Yes", "No"};
const std::vector<std::string> kOkCancel{"OK", "Cancel"};

sim::GearConfig Gear(uint8_t a, uint8_t type = 0) {
  sim::GearConfig g = chain::Chain::Gear(a, type);
  g.randomAddress = 0x100000u + a * 0x1000u;
  return g;
}
sim::GearConfig New(uint32_t random, uint8_t type = 6) {
  sim::GearConfig g;
  g.randomAddress = random;
  g.deviceType = type;
  return g;
}

class LineInServiceWindow : public ChainWindow {
 protected:
  // Online on a line of the given gear, with a project of devices at `project` (ballasts; device
  // 2 in group 3 with scene 0 at 77).
  void online(std::vector<sim::GearConfig> gear, const std::vector<int>& project) {
    start(chain::Chain::Line(std::move(gear)));
    for (int a : project) {
      fakes::PutDevice(session().state.model, a);
      fakes::EditRecord(session().state.model, *Slot::device(a), [](tool::model::NodeRecord& r) {
        std::fill(std::begin(r.SceneLevel), std::end(r.SceneLevel), uint8_t{255});
      });
    }
    fakes::EditRecord(session().state.model, *Slot::device(2), [](tool::model::NodeRecord& r) {
      r.GroupMember[3] = 1;
      r.SceneLevel[0] = 77;
    });
    session().RebuildTree();
    ASSERT_TRUE(connect());
    frames.clear();
  }
  // The boxes to come are answered by clicking these captions, in order.
  void answers(std::vector<std::string> captions) {
    answers_.assign(captions.begin(), captions.end());
  }
  void press(tool::core::Control control) {
    QWidget* b = w(control);
    ASSERT_TRUE(b->isVisible()) << control;
    ASSERT_TRUE(b->isEnabled()) << control;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  bool logged(const std::string& line) {
    const QString log = qobject_cast<QPlainTextEdit*>(w(ctl::Log))->toPlainText();
    return log.split('\n').contains(QString::fromStdString(line));
  }
  std::vector<sim::ControlGear*> at(uint8_t a) { return gateway().line().gearAt(a); }
  const tool::model::NodeRecord& rec(int a) {
    return session().state.model.record(*Slot::device(a));
  }

  std::vector<ShownBox> shown;
  bool returnOnBoxes = false;  // every box answered with Return

  void answerBox(QMessageBox* box) override {
    ShownBox s{box->text().toStdString(), {}};
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : box->buttons()) buttons.push_back(b);
    std::sort(buttons.begin(), buttons.end(),
              [](QAbstractButton* x, QAbstractButton* y) { return x->x() < y->x(); });
    for (QAbstractButton* b : buttons) s.buttons.push_back(b->text().remove('&').toStdString());
    shown.push_back(s);
    if (returnOnBoxes) {
      QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, Qt::Key_Return);
      return;
    }
    if (answers_.empty()) {
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    const std::string caption = answers_.front();
    answers_.pop_front();
    for (QAbstractButton* b : buttons)
      if (b->text().remove('&').toStdString() == caption) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    ADD_FAILURE() << "no button " << caption << " on " << s;
    QTest::keyClick(box, Qt::Key_Escape);
  }

 private:
  std::deque<std::string> answers_;
};

// 63 ballasts at 0..62 and an LED module that holds 1 as well; the project has the 63.
std::vector<sim::GearConfig> SharedLine() {
  std::vector<sim::GearConfig> g;
  for (uint8_t a = 0; a < 63; ++a) g.push_back(Gear(a));
  sim::GearConfig second = Gear(1, 6);
  second.randomAddress = 0xF00001;
  g.push_back(second);
  return g;
}
std::vector<int> Addresses(int from, int to, std::vector<int> without = {}) {
  std::vector<int> v;
  for (int a = from; a <= to; ++a)
    if (std::find(without.begin(), without.end(), a) == without.end()) v.push_back(a);
  return v;
}

TEST_F(LineInServiceWindow, CheckAddressesGivesTheSecondGearAtAnAddressOneOfItsOwn) {
  online(SharedLine(), Addresses(0, 62));
  clickTree({TreeRoot::Lights, -1});
  answers({"Yes"});
  press(ctl::CheckAddresses);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_EQ(shown, (std::vector<ShownBox>{{std::string(text::kAskResolve), kYesNo}}));
  EXPECT_TRUE(logged("Address 1 is held by 2 gear"));
  EXPECT_TRUE(logged("Address 1 kept by one gear, the others moved to 63"));
  EXPECT_TRUE(logged(std::string(text::kCheckComplete)));
  // The ballast the project describes keeps 1; the LED module is at 63, and in the project.
  ASSERT_EQ(at(1).size(), 1u);
  EXPECT_EQ(at(1).front()->deviceType(), 0);
  ASSERT_EQ(at(63).size(), 1u);
  EXPECT_EQ(at(63).front()->deviceType(), 6);
  EXPECT_EQ(rec(63).Address, 63);
  EXPECT_EQ(rec(63).DeviceType, 6);
  EXPECT_EQ(rec(63).Changed, tool::model::ChangedShared(1));
  EXPECT_EQ(form->tree()->topLevelItem(0)->childCount(), 64);
}

TEST_F(LineInServiceWindow, CheckAddressesAnsweredNoChangesNoAddress) {
  online(SharedLine(), Addresses(0, 62));
  clickTree({TreeRoot::Lights, -1});
  answers({"No"});
  press(ctl::CheckAddresses);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_TRUE(logged(std::string(text::kSharedKept)));
  EXPECT_EQ(at(1).size(), 2u);
  EXPECT_TRUE(at(63).empty());
  EXPECT_EQ(rec(63).Address, 0xFF);
}

// Return presses the box's default button: Yes, the installer asked for the check.
TEST_F(LineInServiceWindow, ReturnToTheCheckQuestionResolves) {
  online(SharedLine(), Addresses(0, 62));
  clickTree({TreeRoot::Lights, -1});
  returnOnBoxes = true;
  press(ctl::CheckAddresses);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_EQ(shown.size(), 1u);
  ASSERT_EQ(at(63).size(), 1u);
  EXPECT_EQ(at(1).size(), 1u);
}

TEST_F(LineInServiceWindow, CancelOperationEndsTheCheck) {
  online(SharedLine(), Addresses(0, 62));
  clickTree({TreeRoot::Lights, -1});
  onFrame = [this] {
    if (frames.size() == 20) QTest::mouseClick(w(ctl::CancelOperation), Qt::LeftButton);
  };
  press(ctl::CheckAddresses);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_TRUE(logged("Cancelled"));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(at(1).size(), 2u);
}

// The ballast at 2 failed (gone from the line); a new LED module without a short address is there.
std::vector<sim::GearConfig> ReplacementLine(int candidates) {
  std::vector<sim::GearConfig> g;
  for (uint8_t a = 0; a < 64; ++a)
    if (a != 2) g.push_back(Gear(a));
  for (int i = 0; i < candidates; ++i) g.push_back(New(0xA00000u + static_cast<uint32_t>(i)));
  return g;
}

TEST_F(LineInServiceWindow, ReplaceDeviceGivesTheNewGearTheAddressAndTheRecord) {
  online(ReplacementLine(1), Addresses(0, 63));
  clickTree({TreeRoot::Lights, 2});
  answers({"OK"});
  press(ctl::ReplaceDevice);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_EQ(shown, (std::vector<ShownBox>{{text::AskReplace(2), kOkCancel}}));
  ASSERT_EQ(at(2).size(), 1u);
  EXPECT_EQ(at(2).front()->deviceType(), 6);
  EXPECT_EQ(at(2).front()->groups(), 1u << 3);
  EXPECT_EQ(at(2).front()->scene(0), 77);
  EXPECT_EQ(rec(2).Changed, tool::model::kChangedReplaced);
  EXPECT_TRUE(logged("Node 2 - Replaced by the new gear: member of groups 3; levels for scenes 0"));
}

TEST_F(LineInServiceWindow, ReplaceDeviceCancelledLeavesTheNewGearAsItCame) {
  online(ReplacementLine(1), Addresses(0, 63));
  clickTree({TreeRoot::Lights, 2});
  answers({"Cancel"});
  press(ctl::ReplaceDevice);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_TRUE(at(2).empty());
  EXPECT_EQ(gateway().line().gearAt(0xFF).size(), 1u);
  EXPECT_TRUE(logged("Node 2 - Not replaced"));
  EXPECT_EQ(rec(2).Changed, 0);
}

// Escape on the question (the box's Cancel): nothing is given, nothing sent to the new gear.
TEST_F(LineInServiceWindow, EscapeToTheQuestionReplacesNothing) {
  online(ReplacementLine(1), Addresses(0, 63));
  clickTree({TreeRoot::Lights, 2});
  press(ctl::ReplaceDevice);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_EQ(shown, (std::vector<ShownBox>{{text::AskReplace(2), kOkCancel}}));
  EXPECT_TRUE(at(2).empty());
  EXPECT_EQ(std::count(frames.begin(), frames.end(), Frame{171, 5, 0x60 + 3}), 0);
}

TEST_F(LineInServiceWindow, TwoCandidatesEachBlinkAndTheInstallerSaysWhichItIs) {
  online(ReplacementLine(2), Addresses(0, 63));
  clickTree({TreeRoot::Lights, 2});
  answers({"No", "Yes"});
  press(ctl::ReplaceDevice);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_EQ(shown, (std::vector<ShownBox>{{text::AskIsThisTheOne(2, 1, 2), kYesNo},
                                          {text::AskIsThisTheOne(2, 2, 2), kYesNo}}));
  ASSERT_EQ(at(2).size(), 1u);
  EXPECT_EQ(at(2).front()->groups(), 1u << 3);
  EXPECT_EQ(gateway().line().gearAt(0xFF).size(), 1u);
}

TEST_F(LineInServiceWindow, ADeviceThatAnswersIsRefusedWithABox) {
  online(ReplacementLine(1), Addresses(0, 63));
  clickTree({TreeRoot::Lights, 3});
  answers({"OK"});
  press(ctl::ReplaceDevice);
  ASSERT_TRUE(waitIdle(60000));
  EXPECT_EQ(shown, (std::vector<ShownBox>{{text::Answers(3), {"OK"}}}));
  EXPECT_EQ(frames, (std::vector<Frame>{{170, 7, 145}}));
}

TEST_F(LineInServiceWindow, DetectAsksToReplaceTheDeviceThatNoLongerAnswers) {
  online(ReplacementLine(1), Addresses(0, 63));
  answers({"OK", "Yes", "Yes"});
  press(ctl::Detect);
  ASSERT_TRUE(waitIdle(60000));
  // The new LED module took the place of a ballast: the reconciliation asks about its type.
  EXPECT_EQ(shown,
            (std::vector<ShownBox>{
                {std::string(tool::commissioning::text::kAskDetect), kOkCancel},
                {text::AskReplaceMissing(2), kYesNo},
                {"Node 2 present in previus project but with different type, change?", kYesNo}}));
  ASSERT_EQ(at(2).size(), 1u);
  EXPECT_EQ(at(2).front()->groups(), 1u << 3);
  EXPECT_EQ(rec(2).Changed, tool::model::kChangedReplaced);
  EXPECT_EQ(rec(2).DeviceType, 6);
  EXPECT_TRUE(logged("Detection process is complete"));
}

// Offline the panels that hold the two buttons are not shown; online the buttons are where the
// installer looks: "Check addresses" in the "DALI Lights" panel, "Replace device" beside Apply.
TEST_F(LineInServiceWindow, TheButtonsShowOnlineInTheirPanels) {
  start(chain::Chain::Line({Gear(0)}));
  fakes::PutDevice(session().state.model, 0);
  session().RebuildTree();
  clickTree({TreeRoot::Lights, 0});
  EXPECT_FALSE(w(ctl::ReplaceDevice)->isVisible());
  clickTree({TreeRoot::Lights, -1});
  EXPECT_FALSE(w(ctl::CheckAddresses)->isVisible());
  ASSERT_TRUE(connect());
  clickTree({TreeRoot::Lights, -1});
  EXPECT_TRUE(w(ctl::CheckAddresses)->isVisible());
  EXPECT_EQ(w(ctl::CheckAddresses)->parentWidget(), w(ctl::AllDevicesPanel));
  clickTree({TreeRoot::Lights, 0});
  EXPECT_TRUE(w(ctl::ReplaceDevice)->isVisible());
  EXPECT_EQ(w(ctl::ReplaceDevice)->parentWidget(), w(ctl::AddressBox));
}

}  // namespace
}  // namespace uitest
