// etshost started from the desktop: refusals and failures in a real message box (offscreen),
// answered by its own OK button, and still on stderr.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/DesktopNotice.h"
#include "host/EtsHost.h"

namespace {

struct Shown {
  std::string title, text;
  Qt::TextFormat format;
};

// Answers every box that comes up by clicking its OK button, and keeps what it showed.
class BoxAnswerer {
 public:
  // The timer fires inside the event loop that a modal box runs while it waits, so the answer
  // comes from the same thread that is blocked in the box. Create the answerer before the call
  // that may open a box, or nothing will click it away.
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      // Copied before the click, because the click closes the box and its owner may then destroy
      // it.
      shown.push_back(
          {box->windowTitle().toStdString(), box->text().toStdString(), box->textFormat()});
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    timer_.start(20);
  }
  std::vector<Shown> shown;

 private:
  QTimer timer_;
};

class DesktopNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/etshost-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ostringstream out, err;
    ASSERT_EQ(host::NewProject(dir_ + "/p.osmer", "1.1.1", out, err), 0) << err.str();
    // Redirected only after the project has been made; the old buffer is kept for TearDown.
    previous_ = std::cerr.rdbuf(stderr_.rdbuf());
  }
  void TearDown() override {
    // Must happen while stderr_ still exists, otherwise std::cerr would keep pointing to a
    // destroyed buffer.
    std::cerr.rdbuf(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // args is taken by value, so the strings argv points into are writable and live until
  // DesktopMain returns.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "etshost");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return host::DesktopMain(static_cast<int>(argv.size()), argv.data());
  }
  std::string dir_;
  std::ostringstream stderr_;
  std::streambuf* previous_ = nullptr;
};

TEST_F(DesktopNotice, ARefusedProjectIsShownInABoxAndOnStderr) {
  const std::string project = dir_ + "/p.osmer";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(project.c_str(), &db), SQLITE_OK);
  // Puts a trigger into an otherwise valid project, so the trigger is what the run has to refuse.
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

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform when QApplication is constructed, so this has to come first. The final 0
  // keeps a value already set in the environment, for example to watch the boxes on a real screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
