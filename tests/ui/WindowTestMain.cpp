// The entry of the tests that show the real window offscreen: one application with the tool's
// style, kept alive when a test closes its last window.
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
