#include "host/DesktopNotice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <streambuf>

#include "host/EtsHost.h"

namespace host {

namespace {

// Everything written goes on to `next` and is kept (up to a limit: a box shows a page, not a
// trace).
class KeepingBuffer final : public std::streambuf {
 public:
  explicit KeepingBuffer(std::streambuf* next) : next_(next) {}
  const std::string& kept() const { return kept_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    keep(static_cast<char>(c), 1);
    return next_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    keep(s, n);
    return next_->sputn(s, n);
  }
  int sync() override { return next_->pubsync(); }

 private:
  static constexpr std::size_t kLimit = 8000;
  void keep(char c, std::streamsize) {
    if (kept_.size() < kLimit) kept_ += c;
  }
  void keep(const char* s, std::streamsize n) {
    const std::size_t room = kLimit - std::min(kLimit, kept_.size());
    kept_.append(s, std::min(room, static_cast<std::size_t>(n)));
  }
  std::streambuf* next_;
  std::string kept_;
};

// A display that can be reached: a Wayland socket named, an explicit platform, a remote X
// display, or a local X display whose socket is there. (Qt ends the process when it cannot
// reach its display; a stale DISPLAY must not turn a refusal into a crash.)
bool DisplayReachable() {
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("WAYLAND_DISPLAY")) return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  if (display[0] != ':') return true;
  const std::string number(display + 1, display + 1 + std::strspn(display + 1, "0123456789"));
  struct stat st {};
  return stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0;
}

QApplication* Application() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static int argc = 1;
  static char name[] = "etshost";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> own;
  own = std::make_unique<QApplication>(argc, argv);
  return own.get();
}

}  // namespace

bool StartedFromDesktop() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasDisplay = (display && *display) || (wayland && *wayland);
  return hasDisplay && !isatty(STDIN_FILENO) && !isatty(STDERR_FILENO);
}

void ShowNotice(const std::string& title, const std::string& text) {
  if (!QCoreApplication::instance() && !DisplayReachable()) return;
  Application();
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok);
  // Plain text: a file name or a stored text that looks like markup is shown as it is.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

platform::win::MessageBoxPresenter WindowMessageBoxes() {
  return [](platform::win::HWND, const char* text, const char* caption, platform::win::UINT) {
    ShowNotice(caption ? caption : "", text ? text : "");
    return platform::win::IDOK;
  };
}

int DesktopMain(int argc, char** argv) {
  KeepingBuffer keeping(std::cerr.rdbuf());
  std::streambuf* previous = std::cerr.rdbuf(&keeping);
  SetRunMessageBoxes(WindowMessageBoxes());
  const int status = Main(argc, argv);
  SetRunMessageBoxes(nullptr);
  std::cerr.flush();
  std::cerr.rdbuf(previous);
  if (status == kExitDone) return status;
  std::string text;
  if (status == kExitNoFinish)
    text = "The commissioning tool ended without finishing: nothing of this run was stored.\n";
  text += keeping.kept();
  if (text.empty()) text = "etshost ended with exit code " + std::to_string(status) + ".";
  ShowNotice("etshost", text);
  return status;
}

}  // namespace host
