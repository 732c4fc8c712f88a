// The window while the tool waits for an answer on the channel: it goes on painting and takes
// "Cancel Operation", and nothing else that could start an exchange gets through.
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

TEST_F(Window, WhileAnAnswerIsAwaitedOnlyCancelOperationActsTheRestComesAfter) {
  form->log("a line");
  form->showCancelOperation(true);
  tool->session().state.model.MarkModified();
  bool cleared = false, closed = false;
  // What a person does while the frame is in flight, delivered inside the wait.
  QTimer::singleShot(0, form, [&] {
    QTest::mouseClick(w(ctl::ClearLog), Qt::LeftButton);  // "Clear log"
    QTest::mouseClick(w(ctl::CancelOperation), Qt::LeftButton);
    form->close();  // the close box
    cleared = w<QPlainTextEdit>(ctl::Log)->toPlainText().isEmpty();
    closed = !form->isVisible();
  });
  form->pumpWhileWaiting();
  EXPECT_FALSE(cleared);
  EXPECT_FALSE(closed);
  EXPECT_EQ(tool->session().transaction().FlagCancel, 1);
  EXPECT_TRUE(w(ctl::CancelOperation)->isHidden());
  // After the wait the click held back is done, in its order, then the close (which asks first:
  // there are changes).
  std::vector<std::string> questions;
  form->setBoxResponder([&](std::string_view t, tool::BoxButtons) {
    questions.emplace_back(t);
    EXPECT_TRUE(w<QPlainTextEdit>(ctl::Log)->toPlainText().isEmpty());
    return tool::BoxAnswer::No;
  });
  QTest::qWait(20);
  EXPECT_EQ(questions, std::vector<std::string>{"Save changes?"});
  EXPECT_FALSE(form->isVisible());
  form->setBoxResponder(nullptr);
}

// While an operation runs, the commands that would do nothing look disabled; they stay enabled, so
// the first click after the end acts.
TEST_F(Window, IdleOnlyCommandsLookDisabledWhileAnOperationRuns) {
  auto text = [&](Control name) {
    return w(name)->palette().color(QPalette::Active, QPalette::ButtonText);
  };
  const QColor normal = text(ctl::Detect);
  const QColor grey = w(ctl::Detect)->palette().color(QPalette::Disabled, QPalette::ButtonText);
  ASSERT_NE(normal, grey);
  tool->session().state.InLongOperation = true;
  form->processEvents();
  for (const Control name :
       {ctl::Detect, ctl::NewInitialization, ctl::SystemExtension, ctl::OpenDeviceParameters}) {
    EXPECT_EQ(text(name), grey) << name;
    EXPECT_TRUE(w(name)->isEnabled()) << name;
  }
  EXPECT_EQ(text(ctl::ClearLog), normal);
  tool->session().state.InLongOperation = false;
  form->processEvents();
  EXPECT_EQ(text(ctl::Detect), normal);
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
