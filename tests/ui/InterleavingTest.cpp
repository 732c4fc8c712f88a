// One sequence on the line at a time, as a person meets it in the real window: while a sequence
// runs (a long operation, a search, a panel's frame, the KNX LED), every control that would put
// something on the line is clicked with the mouse (or its key, for the slider and the lists).
// The clicks do nothing: the line carries exactly the frames the sequence carries alone, in
// their order, no other message goes to the plugin, no box opens; and the first click after the
// end acts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QSlider>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

using tool::model::Slot;

// Every control whose action puts something on the channel: a frame, the connect, the LED, a
// block load or save, the end of the run.
const Control kLineControls[] = {ctl::Connect,
                                 ctl::KnxLedOn,
                                 ctl::KnxLedOff,
                                 ctl::Detect,
                                 ctl::NewInitialization,
                                 ctl::SystemExtension,
                                 ctl::TestSystemExtension,
                                 ctl::ApplyAddress,
                                 ctl::LocalizeOn,
                                 ctl::LocalizeOff,
                                 ctl::CheckOff,
                                 ctl::CheckDimBrighter,
                                 ctl::CheckDimDarker,
                                 ctl::CheckMaximumLevel,
                                 ctl::CheckStepBrighter,
                                 ctl::CheckStepDarker,
                                 ctl::CheckMinimumLevel,
                                 ctl::CheckMinimumStepBrighter,
                                 ctl::CheckStepDarkerOff,
                                 ctl::RecallSceneList,
                                 ctl::SendParameter,
                                 ctl::OpenDeviceParameters,
                                 ctl::OpenEmergency,
                                 ctl::StartFunctionTest,
                                 ctl::StopTest,
                                 ctl::StartDurationTest,
                                 ctl::BroadcastMaximumLevel,
                                 ctl::BroadcastOff,
                                 ctl::BroadcastDimmer,
                                 ctl::RecallGroupsOfDevice,
                                 ctl::RecallScenesOfDevice,
                                 ctl::SendGroupsOfDevice,
                                 ctl::SendScenesOfDevice,
                                 ctl::SendChangesOfDevice,
                                 ctl::RecallGroupsAndScenes,
                                 ctl::RecallGroupsOfAll,
                                 ctl::RecallScenesOfAll,
                                 ctl::SendGroupsAndScenes,
                                 ctl::SendChanges,
                                 ctl::TestLoadScript,
                                 ctl::Ok,
                                 ctl::Cancel,
                                 ctl::Tree};

struct Frame {
  uint8_t c, d1, d2;
  bool operator==(const Frame&) const = default;
};

// One kind of sequence: its line, its project, how it is started.
struct Kind {
  const char* name;
  std::vector<sim::GearConfig> gear;
  std::vector<int> project;
  Control control;
  // The clicks come once the line has carried a few frames (a long sequence), or at once after
  // the start (a sequence of one exchange).
  bool clickMidway = true;
};
void PrintTo(const Kind& k, std::ostream* os) {
  *os << k.name;
}

sim::GearConfig At(uint8_t a, uint32_t random) {
  sim::GearConfig g;
  g.shortAddress = a;
  g.randomAddress = random;
  return g;
}

std::vector<sim::GearConfig> Addressed(int n) {
  std::vector<sim::GearConfig> g;
  for (int a = 0; a < n; ++a) g.push_back(At(static_cast<uint8_t>(a), 0x100000u + 0x1111u * a));
  return g;
}
std::vector<int> Upto(int n) {
  std::vector<int> v;
  for (int a = 0; a < n; ++a) v.push_back(a);
  return v;
}

class Interleaving : public Window, public ::testing::WithParamInterface<Kind> {
 protected:
  // The window with the kind's line and project, online, device 0 selected, the boxes answered
  // OK or Yes.
  void prepare() {
    const Kind& k = GetParam();
    sim::LineDescription line;
    line.gear = k.gear;
    line.gateway.latencyMs = 0;  // the chain's latency is another test's: here the order counts
    plugin.useLine(line);
    frames.clear();
    plugin.gateway->setWindowMonitor([this](uint8_t, uint8_t c, uint8_t d1, uint8_t d2) {
      frames.push_back({c, d1, d2});
    });
    for (int a : k.project) addDevice(a);
    tool->session().RebuildTree();
    form->setBoxResponder([this](std::string_view text, tool::BoxButtons) {
      boxes.emplace_back(text);
      return text.find('?') != std::string_view::npos ? tool::BoxAnswer::Yes : tool::BoxAnswer::Ok;
    });
    plugin.connectResult = 0;
    QTest::mouseClick(w(ctl::Connect), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return tool->session().state.FlagOnline && idle(); }));
    form->selectTreeItem({tool::ui::TreeRoot::Lights, 0});
    tool->session().events().click(ctl::Tree);
    frames.clear();
    boxes.clear();
    pair.clearLogs();
  }

  // Runs the kind's sequence to its end; with `meanwhile`, that runs once the line has carried
  // a few of its frames.
  void runKind(const std::function<void()>& meanwhile) {
    QTest::mouseClick(w(GetParam().control), Qt::LeftButton);
    if (meanwhile) {
      if (GetParam().clickMidway)
        (void)QTest::qWaitFor([this] { return frames.size() >= 3 || idle(); }, 10000);
      EXPECT_FALSE(idle()) << "the sequence ended before the clicks";
      meanwhile();
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 30000));
  }

  // A person's action on the control: the mouse on a button, a key on the slider and the list, a
  // double click on the tree.
  void act(Control name) {
    QWidget* c = form->control(name);
    ASSERT_NE(c, nullptr) << name;
    if (auto* slider = qobject_cast<QSlider*>(c)) {
      QTest::keyClick(slider, Qt::Key_End);
    } else if (auto* list = qobject_cast<QComboBox*>(c)) {
      QTest::keyClick(list, Qt::Key_Down);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(c)) {
      QTreeWidgetItem* item = form->treeItem({tool::ui::TreeRoot::Lights, 0});
      if (item != nullptr)
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                           tree->visualItemRect(item).center());
    } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
      // Where the button is not on the screen (a panel not open, a hidden test button), its
      // click as the toolkit gives it.
      if (b->isVisible())
        QTest::mouseClick(b, Qt::LeftButton);
      else
        b->click();
    }
  }

  std::vector<Frame> frames;
  std::vector<std::string> boxes;
};

TEST_P(Interleaving, ClicksDuringASequenceDoNothingAndTheFirstAfterTheEndActs) {
  // The sequence alone: its frames and its messages.
  prepare();
  runKind({});
  const std::vector<Frame> alone = frames;
  const std::vector<uint8_t> messagesAlone = sent();
  const std::vector<std::string> boxesAlone = boxes;
  ASSERT_FALSE(messagesAlone.empty());

  // The same in a new window, every control clicked while it runs.
  TearDown();
  SetUp();
  prepare();
  std::vector<std::string> enabledMeanwhile;
  runKind([&] {
    for (const Control name : kLineControls) {
      if (form->control(name)->isEnabled()) enabledMeanwhile.emplace_back(name.name());
      act(name);
    }
    // "Cancel Operation", the log and "Clear log" still act.
    EXPECT_TRUE(w(ctl::ClearLog)->isEnabled());
    EXPECT_TRUE(w(ctl::Log)->isEnabled());
  });
  EXPECT_TRUE(enabledMeanwhile.empty()) << ::testing::PrintToString(enabledMeanwhile);
  EXPECT_EQ(frames, alone) << "the line carried more than the sequence";
  EXPECT_EQ(sent(), messagesAlone);
  EXPECT_EQ(boxes, boxesAlone);
  EXPECT_TRUE(form->isVisible());

  // The first click after the end acts: "On" for device 0.
  frames.clear();
  QTest::mouseClick(w(ctl::LocalizeOn), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return idle() && !frames.empty(); }, 5000));
  EXPECT_EQ(frames.back(), (Frame{170, 0, 254}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Interleaving,
    ::testing::Values(Kind{"Detect", Addressed(64), Upto(64), ctl::Detect},
                      Kind{"NewInitialization", Addressed(2), Upto(2), ctl::NewInitialization},
                      Kind{"SystemExtension", Addressed(2), Upto(2), ctl::SystemExtension},
                      Kind{"Localize", Addressed(2), Upto(2), ctl::LocalizeOn, false},
                      Kind{"KnxLed", Addressed(2), Upto(2), ctl::KnxLedOn, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace uitest
