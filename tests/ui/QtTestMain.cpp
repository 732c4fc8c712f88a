// The main of the window tests: the offscreen platform unless the test's environment names one,
// the application with the tool's style, then the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tool/ui/TForm1.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  tool::ui::ApplyToolStyle();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
