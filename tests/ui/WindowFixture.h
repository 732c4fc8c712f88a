#pragma once

// The Qt main window offscreen, over the fake plugin at the other end of an in-memory channel,
// with the automation driver at hand: the fixture of the window tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/ControlNames.h"
#include "fakes/ProjectBytes.h"
#include "tool/ui/AutomationDriver.h"
#include "tool/ui/OsmerTool.h"
#include "tool/ui/TForm1.h"
#include "ui/FakePlugin.h"

namespace uitest {

class Window : public ::testing::Test {
 public:
  void SetUp() override {
    tool = std::make_unique<tool::ui::OsmerTool>(pair.client(), true, clock);
    form = &tool->window();
    // The session's timers run on the FakeClock; while the event loop runs, test time passes
    // with real time, 10 ms at a step, so Timer3 connects as the user would see it, and the
    // plugin polls its end of the channel on the same beat.
    timePump.setInterval(10);
    QObject::connect(&timePump, &QTimer::timeout, [this] {
      clock.advance(10);
      plugin.serve();
    });
    timePump.start();
    form->show();
    QCoreApplication::processEvents();
    form->ensureActivated();
    // The project load a second after the first activation: until it has ended the window takes
    // no edit. The test's clock jumps that second; the blocks travel on the real beat.
    if (!waitForLoad) return;
    clock.advance(1000);
    EXPECT_TRUE(waitIdle());
    pair.clearLogs();
  }

  // No sequence holds the line.
  bool idle() const { return !tool->session().runner().busy(); }
  // Lets the event loop run until no sequence holds the line (at most 10 s of real time).
  bool waitIdle() {
    return QTest::qWaitFor([this] { return idle(); }, 10000);
  }
  void TearDown() override {
    timePump.stop();
    tool->logic().close.endRun();
    form = nullptr;
    tool.reset();
  }

  template <class W = QWidget>
  W* w(tool::core::Control c) {
    return qobject_cast<W*>(form->control(c));
  }

  // Runs an automation script to its end (or its first error); returns the output lines.
  std::vector<std::string> run(const std::string& script) {
    char path[] = "/tmp/osmer-ui-test-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path) << script;
    std::vector<std::string> out;
    {
      tool::ui::AutomationDriver driver(*form, path);
      QEventLoop loop;
      driver.out = [&](const std::string& l) { out.push_back(l); };
      driver.onExit = [&](int code) {
        exitCode = code;
        loop.quit();
      };
      driver.onIdle = [&] { loop.quit(); };
      EXPECT_TRUE(driver.open());
      driver.start();
      QTimer::singleShot(20000, &loop, &QEventLoop::quit);
      loop.exec();
      failed = driver.failed();
    }
    ::unlink(path);
    return out;
  }
  bool has(const std::vector<std::string>& out, const std::string& line) {
    return std::find(out.begin(), out.end(), line) != out.end();
  }
  std::vector<uint8_t> sent() const {
    std::vector<uint8_t> t;
    for (const auto& m : pair.clientWrites()) t.push_back(m.at(0));
    return t;
  }
  void addDevice(int a) { fakes::PutDevice(tool->session().state.model, a); }

  platform::InMemoryChannelPair pair;
  platform::FakeClock clock;
  FakePlugin plugin{pair, clock};
  std::unique_ptr<tool::ui::OsmerTool> tool;
  tool::ui::TForm1* form = nullptr;
  QTimer timePump;
  bool waitForLoad = true;  // SetUp lets the project load end first
  int exitCode = 0;
  bool failed = false;
};

// The window right after its first activation, the project load still to come.
class WindowBeforeLoad : public Window {
 public:
  WindowBeforeLoad() { waitForLoad = false; }
};

}  // namespace uitest
