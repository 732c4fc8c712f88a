// etshost started from the desktop: refusals and failures in a real message box (offscreen),
// answered by its own OK button, and still on stderr.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/DesktopNotice.h"
#include "host/EtsHost.h"
#include "tests/host/RunFixture.h"

namespace {

struct Shown {
  std::string title, text;
  Qt::TextFormat format;
  bool onTop;
};

// Answers every box that comes up by clicking its OK button, and keeps what it showed.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      shown.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                       box->textFormat(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)});
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    timer_.start(20);
  }
  std::vector<Shown> shown;

 private:
  QTimer timer_;
};

// etshost as `etshost --desktop ...` runs it (DesktopMain), with the module and the stand-in tool
// of the run tests, its log file in the test's folder and its stderr caught.
class DesktopNotice : public host_test::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    environment("XDG_STATE_HOME", dir_ + "/state");
    std::ostringstream out, err;
    ASSERT_EQ(host::NewProject(dir_ + "/p.osmer", "1.1.1", out, err), 0) << err.str();
    previous_ = std::cerr.rdbuf(stderr_.rdbuf());
  }
  void TearDown() override {
    std::cerr.rdbuf(previous_);
    RunTest::TearDown();
  }
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "etshost");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return host::DesktopMain(static_cast<int>(argv.size()), argv.data());
  }
  std::ostringstream stderr_;
  std::streambuf* previous_ = nullptr;
};

TEST_F(DesktopNotice, ARefusedProjectIsShownInABoxAndOnStderr) {
  const std::string project = dir_ + "/p.osmer";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(project.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER keep_blank AFTER UPDATE OF value ON parameter BEGIN "
                         "UPDATE parameter SET value = '' WHERE idx = new.idx; END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  BoxAnswerer answerer;
  EXPECT_EQ(run({"run", project}), host::kExitFailed);
  ASSERT_EQ(answerer.shown.size(), 1u);
  EXPECT_EQ(answerer.shown[0].title, "etshost");
  EXPECT_TRUE(answerer.shown[0].onTop);
  EXPECT_NE(answerer.shown[0].text.find("holds a trigger 'keep_blank'"), std::string::npos)
      << answerer.shown[0].text;
  EXPECT_NE(stderr_.str().find("holds a trigger 'keep_blank'"), std::string::npos) << stderr_.str();
}

// One answerer collects both boxes in the order of the runs. The second run names a project that
// exists, so its refusal is about the format, and its exit code differs from that of a failure.
TEST_F(DesktopNotice, AMissingProjectAndAUsageErrorAreShownToo) {
  BoxAnswerer answerer;
  EXPECT_EQ(run({"run", dir_ + "/gone.osmer"}), host::kExitFailed);
  EXPECT_EQ(run({"report", dir_ + "/p.osmer", "--format", "pdf"}), host::kExitUsage);
  ASSERT_EQ(answerer.shown.size(), 2u);
  EXPECT_NE(answerer.shown[0].text.find("gone.osmer: cannot be opened"), std::string::npos)
      << answerer.shown[0].text;
  EXPECT_NE(answerer.shown[1].text.find("unknown report format 'pdf'"), std::string::npos);
}

TEST_F(DesktopNotice, ASuccessShowsNoBox) {
  BoxAnswerer answerer;
  std::ostringstream out;
  std::streambuf* previous = std::cout.rdbuf(out.rdbuf());
  EXPECT_EQ(run({"show", dir_ + "/p.osmer", "blocks"}), host::kExitDone);
  std::cout.rdbuf(previous);
  // Keeps the event loop running for several 20 ms ticks of the answerer, so a box that came up
  // late would be noticed too.
  QTest::qWait(100);
  EXPECT_TRUE(answerer.shown.empty());
  EXPECT_NE(out.str().find("482 \"\""), std::string::npos);
}

TEST_F(DesktopNotice, TextThatLooksLikeMarkupIsShownAsItIs) {
  BoxAnswerer answerer;
  host::ShowNotice("etshost", "<b>site</b>.osmer: cannot be opened");
  ASSERT_EQ(answerer.shown.size(), 1u);
  // With Qt's automatic format the tag could be taken for rich text and vanish from the message;
  // plain text shows it literally.
  EXPECT_EQ(answerer.shown[0].format, Qt::PlainText);
}

TEST_F(DesktopNotice, ThePluginsBoxesBecomeWindows) {
  BoxAnswerer answerer;
  // The text comes before the title here. Both must arrive unchanged, trailing newlines included,
  // and the click on OK must come back as IDOK.
  EXPECT_EQ(host::WindowMessageBoxes()(nullptr, "Conseguido\n\n", "INFO", 0), platform::win::IDOK);
  ASSERT_EQ(answerer.shown.size(), 1u);
  EXPECT_EQ(answerer.shown[0].title, "INFO");
  EXPECT_EQ(answerer.shown[0].text, "Conseguido\n\n");
}

// A run with --trace whose tool went away: the box says that nothing was stored and shows none of
// the trace, which stays on stderr and in the log file the box names.
TEST_F(DesktopNotice, TheBoxOfARunLeavesItsTraceInTheTerminalAndTheLogFile) {
  const platform::win::ScopedEnvironmentVariable quit("FAKE_OSMER_MODE", "quit");
  BoxAnswerer answerer;
  std::ostringstream out;
  std::streambuf* previous = std::cout.rdbuf(out.rdbuf());
  const int status = run({"run", dir_ + "/p.osmer", "--trace"});
  std::cout.rdbuf(previous);
  EXPECT_EQ(status, host::kExitNoFinish);
  ASSERT_EQ(answerer.shown.size(), 1u);
  const std::string& text = answerer.shown[0].text;
  EXPECT_EQ(text.rfind("The commissioning tool ended without finishing: nothing of this run was "
                       "stored.\n",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.find("trace "), std::string::npos) << text;
  const std::string log = dir_ + "/state/osmer/etshost.log";
  EXPECT_NE(text.find("Everything etshost wrote is in " + log + "."), std::string::npos) << text;
  EXPECT_NE(stderr_.str().find("trace 4 Vandrel.MyDeviceUi.1: Started"), std::string::npos);
  EXPECT_EQ(host_test::FileBytes(log), stderr_.str());
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log is the user's alone";
}

// Qt ends the process when it cannot reach its display: a box is tried only on a platform that
// answers. (The offscreen platform has no display to lose.)
TEST(ReachablePlatform, OnlyADisplayThatAnswers) {
  struct Case {
    const char* platform;  // QT_QPA_PLATFORM; nullptr: unset
    const char* display;   // DISPLAY; nullptr: unset
    std::optional<std::string> reachable;
  };
  const Case cases[] = {
      {"offscreen", nullptr, ""},
      {"xcb;offscreen", ":9973", ""},
      {nullptr, nullptr, std::nullopt},
      {nullptr, ":9973", std::nullopt},           // no server for that display
      {nullptr, "localhost:9973", std::nullopt},  // nothing listens at its port
      {"xcb", ":9973", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform ? c.platform : "(unset)") + " " +
                 (c.display ? c.display : "(unset)"));
    const platform::win::ScopedEnvironmentVariable platform("QT_QPA_PLATFORM", c.platform),
        display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(host::ReachablePlatform(), c.reachable);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform when QApplication is constructed, so this has to come first. The final 0
  // keeps a value already set in the environment, for example to watch the boxes on a real screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
