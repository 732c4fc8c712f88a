// The window while a sequence holds the line: it goes on painting, takes the log and "Cancel
// Operation", and lets nothing else that could put something on the line through.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <set>
#include <string>

#include "tool/core/Controls.h"
#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

// The window online over a line of 64 addressed gear; startDetect() clicks Detect and returns once
// the line has carried a few of its frames.
class WindowDuringDetect : public Window {
 protected:
  void startDetect() {
    sim::LineDescription line;
    for (uint8_t a = 0; a < 64; ++a) {
      sim::GearConfig g;
      g.shortAddress = a;
      g.randomAddress = 0x100000u + 0x1111u * a;
      line.gear.push_back(g);
    }
    plugin.useLine(line);
    form->setBoxResponder([this](std::string_view t, tool::BoxButtons b) {
      if (t == "Save changes?") {
        saveQuestions.push_back(idle());
        return tool::BoxAnswer::No;
      }
      return tool::Offers(b, tool::BoxAnswer::Yes) ? tool::BoxAnswer::Yes : tool::BoxAnswer::Ok;
    });
    plugin.connectResult = 0;
    QTest::mouseClick(w(ctl::Connect), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return tool->session().state.FlagOnline && idle(); }));
    plugin.gateway->setWindowMonitor([this](uint8_t, uint8_t, uint8_t, uint8_t) { ++frames; });
    QTest::mouseClick(w(ctl::Detect), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return frames >= 3; }, 10000));
    ASSERT_FALSE(idle());
  }
  void TearDown() override {
    form->setBoxResponder(nullptr);
    Window::TearDown();
  }

  int frames = 0;
  std::vector<bool> saveQuestions;  // per "Save changes?": whether the line was free then
};

// While a sequence holds the line (a Detect over 64 gear), the log, "Clear log" and "Cancel
// Operation" act at once and nothing else that would put something on the line does.
TEST_F(WindowDuringDetect, WhileASequenceRunsTheLogAndCancelAct) {
  startDetect();
  EXPECT_FALSE(w(ctl::Detect)->isEnabled());
  EXPECT_FALSE(w(ctl::Connect)->isEnabled());
  QTest::mouseClick(w(ctl::ClearLog), Qt::LeftButton);  // "Clear log"
  EXPECT_TRUE(w<QPlainTextEdit>(ctl::Log)->toPlainText().isEmpty());
  QTest::mouseClick(w(ctl::CancelOperation), Qt::LeftButton);
  EXPECT_EQ(tool->session().transaction().FlagCancel, 1);
  EXPECT_TRUE(w(ctl::CancelOperation)->isHidden());
  ASSERT_TRUE(waitIdle());
  EXPECT_LT(frames, 64);
  EXPECT_TRUE(w(ctl::Detect)->isEnabled());
  EXPECT_EQ(w<QPlainTextEdit>(ctl::Log)->toPlainText().count("Cancelled"), 1);
}

// The close box while a sequence runs cancels it; once it has ended (the table as before it) the
// close asks as it always does, and closes.
TEST_F(WindowDuringDetect, TheCloseBoxDuringASequenceCancelsItAndAsksOnlyAfterItsEnd) {
  tool->session().state.model.MarkModified();
  startDetect();
  form->close();
  EXPECT_EQ(tool->session().transaction().FlagCancel, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
  EXPECT_TRUE(idle());
  EXPECT_LT(frames, 64);
  ASSERT_EQ(saveQuestions.size(), 1u);
  EXPECT_TRUE(saveQuestions[0]) << "asked while the sequence still ran";
}

// Every caption the table gives fits its control at the window's font, or the control says it in
// full in its tooltip.
TEST_F(Window, NoCaptionIsCut) {
  using tool::core::ControlKind;
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    QWidget* c = form->control(row.control);
    QString text;
    int room = c->width();
    if (auto* l = qobject_cast<QLabel*>(c)) {
      if (l->wordWrap()) continue;
      text = l->text();
    } else if (auto* b = qobject_cast<QCheckBox*>(c)) {
      text = b->text();
      room -= 20;  // the box and its gap
    } else if (auto* b = qobject_cast<QPushButton*>(c)) {
      text = b->text();
      room -= 4;  // the button's frame, two pixels a side
    } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
      text = g->title();
    }
    // The hidden test controls are never shown.
    static const std::set<Control> neverShown{ctl::TestFillScript,      ctl::TestLoadScript,
                                              ctl::TestFillTable,       ctl::TestEmptyTable,
                                              ctl::TestSystemExtension, ctl::TestGoOnline};
    if (text.isEmpty() || c->toolTip() == text || neverShown.count(row.control) > 0) continue;
    EXPECT_LE(c->fontMetrics().horizontalAdvance(text), room)
        << row.name() << " \"" << text.toStdString() << "\"";
  }
}

}  // namespace
}  // namespace uitest
