#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform/channel/UnixSocketChannel.h"
#include "platform/clock/Clock.h"
#include "tool/ui/AutomationDriver.h"
#include "tool/ui/ClosedChannel.h"
#include "tool/ui/OsmerTool.h"

namespace {

// Anything unforeseen that escapes a handler ends in the standard exception box, not in a crash.
class OsmerApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(nullptr, applicationName(), QString::fromLocal8Bit(e.what()));
    } catch (...) {
      QMessageBox::critical(nullptr, applicationName(), "Unknown exception");
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window or channel exists, so it works without a display or a plugin.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("Osmer " OSMER_VERSION);
    return 0;
  }
  const char* automation = std::getenv("OSMER_AUTOMATION");
  const bool automated = automation != nullptr && *automation != '\0';
  if (automated && std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

  OsmerApplication app(argc, argv);
  try {
    tool::ui::ApplyToolStyle();
    QApplication::setApplicationName(
        QString::fromUtf8(tool::core::text::kAppTitle.data(), tool::core::text::kAppTitle.size()));

    // The channel to the plugin is opened once, at creation of the window; when it cannot be
    // opened the tool stays silent and every exchange fails.
    std::string error;
    std::unique_ptr<platform::UnixSocketClient> socket =
        platform::UnixSocketClient::open(platform::DefaultChannelPath(), &error);
    tool::ui::ClosedChannel closed;
    platform::ClientChannel& raw = socket ? static_cast<platform::ClientChannel&>(*socket) : closed;
    platform::SteadyClock clock;

    tool::ui::OsmerTool osmer(raw, socket != nullptr, clock);
    tool::ui::TForm1& form = osmer.window();
    if (const char* logPath = std::getenv("OSMER_LOG"); logPath != nullptr && *logPath != '\0')
      form.setLogFile(QString::fromLocal8Bit(logPath));

    std::unique_ptr<tool::ui::AutomationDriver> driver;
    if (automated) {
      driver = std::make_unique<tool::ui::AutomationDriver>(form, automation);
      if (!driver->open()) {
        osmer.logic().close.endRun();
        return 1;
      }
    }

    form.show();
    form.bringToFront();
    QCoreApplication::processEvents();
    // Where the platform activates no window (offscreen, no window manager), the first activation
    // runs now, as it would when the window came to the front.
    form.ensureActivated();
    if (driver) driver->start();

    int rc = QApplication::exec();
    osmer.logic().close.endRun();
    if (driver && driver->failed()) rc = 1;
    return rc;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QApplication::applicationName(),
                          QString::fromLocal8Bit(e.what()));
    return 1;
  }
}
