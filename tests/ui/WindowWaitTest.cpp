// The window while the tool waits for an answer on the channel: it goes on painting and takes
// "Cancel Operation", and nothing else that could start an exchange gets through.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

TEST_F(Window, WhileAnAnswerIsAwaitedOnlyCancelOperationActs) {
  form->log("a line");
  form->showCancelOperation(true);
  tool->session().state.model.FlagModificado = true;
  bool cleared = false, closed = false;
  // What a person does while the frame is in flight, delivered inside the wait.
  QTimer::singleShot(0, form, [&] {
    QTest::mouseClick(w("Clear"), Qt::LeftButton);  // "Clear log"
    QTest::keyClick(form->tree(), Qt::Key_Return);  // Enter = O.K.
    QTest::mouseClick(w("ButtonCancelOperation"), Qt::LeftButton);
    form->close();  // the close box
    cleared = w<QPlainTextEdit>("Memo1")->toPlainText().isEmpty();
    closed = !form->isVisible();
  });
  form->pumpWhileWaiting();
  EXPECT_FALSE(cleared);
  EXPECT_FALSE(closed);
  EXPECT_EQ(tool->session().transaction().FlagCancel, 1);
  EXPECT_TRUE(w("ButtonCancelOperation")->isHidden());
  // After the wait the close held back is done (it asks first: there are changes).
  std::vector<std::string> questions;
  form->setBoxResponder([&](std::string_view t, tool::BoxButtons) {
    questions.emplace_back(t);
    return tool::BoxAnswer::No;
  });
  QTest::qWait(20);
  EXPECT_EQ(questions, std::vector<std::string>{"Save changes?"});
  EXPECT_FALSE(form->isVisible());
  form->setBoxResponder(nullptr);
}

}  // namespace
}  // namespace uitest
