// The window on a screen of the size and at the scale factor the desktop sets (the test is run
// once per screen, OSMER_TEST_SCREEN=WIDTHxHEIGHT and QT_SCALE_FACTOR): it opens inside the
// screen's available area, every control of every panel lies inside the window (or, on a screen
// smaller than the smallest layout, inside what the window scrolls to), it can be resized and
// maximized with the tree, the log and the group matrix growing, and log lines wrap.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "fakes/ProjectBytes.h"
#include "tool/core/Controls.h"
#include "tool/core/WindowLayout.h"
#include "tool/ui/TForm1.h"
#include "ui/WindowFixture.h"

namespace uitest {
namespace {

class WindowFit : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagLoaded; }));
    // The window places itself again with its real frame a moment after it shows.
    ASSERT_TRUE(waitUntil([this] { return form->placedWithFrame(); }));
    for (int a : {0, 3, 4}) addDevice(a);
    fakes::EditRecord(tool->session().state.model, *tool::model::Slot::device(4),
                      [&](auto& r) { r.DeviceType = 1; });
    tool->session().EnsureGroup(2);
    tool->session().RebuildTree();
  }

  bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
    for (int waited = 0; waited < ms && !pred(); waited += 10) QTest::qWait(10);
    return pred();
  }

  QRect available() const { return form->screen()->availableGeometry(); }
  // Whether the smallest layout fits the screen's available area with the window's frame.
  bool fitsScreen() const {
    const QMargins m = form->windowHandle()->frameMargins();
    return available().width() - m.left() - m.right() >= tool::core::kSmallestWindow.width &&
           available().height() - m.top() - m.bottom() >= tool::core::kSmallestWindow.height;
  }

  void select(tool::ui::TreeRoot root, int position) {
    form->selectTreeItem({root, position});
    tool->session().events().click(ctl::Tree);
    QTest::qWait(10);
  }

  // Every visible control of the window lies inside the area it can be seen in: the window, or
  // the surface the window scrolls over when the screen is smaller than the smallest layout.
  void expectEveryControlInside(const char* state) {
    SCOPED_TRACE(state);
    const QRect area = fitsScreen() ? form->rect() : form->surface()->rect();
    QWidget* frame = fitsScreen() ? static_cast<QWidget*>(form) : form->surface();
    if (fitsScreen()) {
      // Nothing scrolls: the window shows all of its surface.
      auto* scroll = form->findChild<QScrollArea*>();
      ASSERT_NE(scroll, nullptr);
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
      EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
    int seen = 0;
    for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
      if (row.kind == tool::core::ControlKind::Window) continue;
      QWidget* c = form->control(row.control);
      if (!c->isVisible()) continue;
      ++seen;
      const QRect r(c->mapTo(frame, QPoint(0, 0)), c->size());
      EXPECT_TRUE(area.contains(r))
          << row.name() << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
          << " outside " << area.width() << "x" << area.height();
    }
    EXPECT_GT(seen, 10);
  }
};

TEST_F(WindowFit, OpensInsideTheScreenWithEveryControlOnIt) {
  const QRect avail = available();
  const QRect outer = form->frameGeometry();
  EXPECT_TRUE(avail.contains(outer))
      << "window " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
      << " on " << avail.width() << "x" << avail.height();
  const QSize designed(tool::core::kDesignedWindow.width, tool::core::kDesignedWindow.height);
  const QMargins m = form->windowHandle()->frameMargins();
  if (avail.width() - m.left() - m.right() >= designed.width() &&
      avail.height() - m.top() - m.bottom() >= designed.height()) {
    // Room for the designed size: the window has it, every control at its designed place.
    EXPECT_EQ(form->size(), designed);
  }
  expectEveryControlInside("at the start");
  select(tool::ui::TreeRoot::Lights, 0);
  expectEveryControlInside("a device offline");
  select(tool::ui::TreeRoot::Groups, 0);
  expectEveryControlInside("a group offline");
  select(tool::ui::TreeRoot::Groups, -1);
  expectEveryControlInside("the group matrix");
  select(tool::ui::TreeRoot::Lights, -1);
  expectEveryControlInside("the lights offline");
  QTest::mouseClick(w(ctl::AddNode), Qt::LeftButton);
  expectEveryControlInside("Add Node");
  QTest::mouseClick(w(ctl::AddNodeCancel), Qt::LeftButton);

  sim::LineDescription line;
  for (uint8_t a : {0, 3, 4}) {
    sim::GearConfig g;
    g.shortAddress = a;
    g.deviceType = a == 4 ? 1 : 0;
    g.randomAddress = 0x200000u + a;
    line.gear.push_back(g);
  }
  plugin.useLine(line);
  QTest::mouseClick(w(ctl::Connect), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return tool->session().state.FlagOnline; }));
  select(tool::ui::TreeRoot::Lights, -1);
  expectEveryControlInside("the lights online");
  select(tool::ui::TreeRoot::Lights, 2);
  expectEveryControlInside("a device online");
  QTest::mouseClick(w(ctl::OpenDeviceParameters), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return w(ctl::DeviceParametersPanel)->isVisible(); }));
  expectEveryControlInside("the parameter panel");
  QTest::mouseClick(w(ctl::OpenEmergency), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([this] { return w(ctl::EmergencyPanel)->isVisible(); }));
  expectEveryControlInside("the emergency panel");
}

TEST_F(WindowFit, ResizedAndMaximizedTheTreeTheLogAndTheMatrixGrow) {
  if (!fitsScreen()) GTEST_SKIP() << "the screen is smaller than the smallest window";
  const QSize tree0 = w(ctl::Tree)->size(), log0 = w(ctl::Log)->size();
  const QSize grid0 = w(ctl::GroupMatrix)->size();
  // The window can be made no smaller than the smallest layout, and larger up to the screen.
  EXPECT_EQ(form->minimumSize(),
            QSize(tool::core::kSmallestWindow.width, tool::core::kSmallestWindow.height));
  EXPECT_GE(form->maximumWidth(), available().width());
  const QMargins m = form->windowHandle()->frameMargins();
  const QSize room(available().width() - m.left() - m.right(),
                   available().height() - m.top() - m.bottom());
  const QSize larger = form->size() + QSize(std::min(200, room.width() - form->width()),
                                            std::min(100, room.height() - form->height()));
  form->resize(larger);
  QTest::qWait(20);
  EXPECT_GT(w(ctl::Tree)->width(), tree0.width());
  EXPECT_GT(w(ctl::Log)->width(), log0.width());
  if (larger.height() > tree0.height()) {
    EXPECT_GE(w(ctl::Tree)->height(), tree0.height());
    EXPECT_GE(w(ctl::Log)->height(), log0.height());
  }
  expectEveryControlInside("resized");
  // O.K. and Cancel stay in the bottom right corner.
  const QRect cancel(w(ctl::Cancel)->mapTo(form, QPoint(0, 0)), w(ctl::Cancel)->size());
  EXPECT_EQ(form->width() - cancel.right() - 1, 6);
  EXPECT_EQ(form->height() - cancel.bottom() - 1, 3);

  form->showMaximized();
  ASSERT_TRUE(waitUntil([this] { return form->isMaximized(); }));
  QTest::qWait(50);
  EXPECT_GE(form->height(), tool::core::kSmallestWindow.height);
  select(tool::ui::TreeRoot::Groups, -1);
  expectEveryControlInside("maximized, the group matrix");
  EXPECT_GE(w(ctl::GroupMatrix)->height(),
            grid0.height() + form->height() - tool::core::kDesignedWindow.height);
  form->showNormal();
}

TEST_F(WindowFit, LogLinesWrapInsteadOfScrollingSideways) {
  auto* memo = w<QPlainTextEdit>(ctl::Log);
  const std::string line =
      "Sending changes process is complete, 4 frames sent, and a good deal "
      "more words than the log is wide";
  form->log(line);
  form->log("Node 3 - Failed to retrive scene 12");
  QTest::qWait(20);
  EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
  EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());
  const QTextBlock block = memo->document()->findBlockByNumber(0);
  ASSERT_TRUE(block.isValid());
  EXPECT_EQ(block.text().toStdString(), line);
  EXPECT_GT(block.layout()->lineCount(), 1);  // wrapped, the end of the line in view
  // Every wrapped line of it fits the log's width.
  for (int i = 0; i < block.layout()->lineCount(); ++i)
    EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), memo->viewport()->width());
}

// The matrix cells are big enough to hit at the window's font: a cell is as high as a line of
// text with a margin, and a click in it toggles that cell.
TEST_F(WindowFit, TheGroupMatrixCellsFitTheWindowsFont) {
  select(tool::ui::TreeRoot::Groups, -1);
  auto* grid = w<QTableWidget>(ctl::GroupMatrix);
  const int line = QFontMetrics(grid->font()).height();
  EXPECT_EQ(grid->font().pixelSize(), form->font().pixelSize());
  EXPECT_GE(grid->rowHeight(1), line + 4);
  EXPECT_GE(grid->columnWidth(1), 19);
  EXPECT_GE(grid->columnWidth(0), QFontMetrics(grid->font()).horizontalAdvance("Node 63"));
  // Node 3, group 5.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(grid->model()->index(4, 6)).center());
  EXPECT_EQ(tool->session().state.model.record(*tool::model::Slot::device(3)).GroupMember[5], 1);
}

}  // namespace
}  // namespace uitest

int main(int argc, char** argv) {
  // An offscreen screen of the size the test is run for (OSMER_TEST_SCREEN), in the screen's
  // own pixels; QT_SCALE_FACTOR, from the test's environment, scales the window on it.
  const char* screen = std::getenv("OSMER_TEST_SCREEN");
  int width = 1920, height = 1080;
  if (screen != nullptr) std::sscanf(screen, "%dx%d", &width, &height);
  char dir[] = "/tmp/osmer-fit-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string config = std::string(dir) + "/screen.json";
  std::ofstream(config) << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": "
                        << width << ", \"height\": " << height
                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
  const std::string platform = "offscreen:configfile=" + config;
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  tool::ui::ApplyToolStyle();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::remove(config.c_str());
  rmdir(dir);
  return result;
}
