#include "host/DesktopNotice.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <thread>
#include <vector>

#include "host/EtsHost.h"

namespace host {

namespace {

// How long an X display may take to answer before it counts as unreachable (a TCP display on a
// host that drops the connection would otherwise hold etshost for minutes).
constexpr int kDisplayAnswerMs = 3000;

// An X display that takes a connection of ours, within the time. The connection is tried on a
// thread of its own, which is left behind when the display does not answer in time.
bool XDisplayAnswers() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  struct Probe {
    std::mutex m;
    std::condition_variable done;
    bool finished = false, answered = false;
  };
  auto probe = std::make_shared<Probe>();
  std::thread([probe, display = std::string(name)] {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    const bool answered = c && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    const std::lock_guard lock(probe->m);
    probe->finished = true;
    probe->answered = answered;
    probe->done.notify_all();
  }).detach();
  std::unique_lock lock(probe->m);
  probe->done.wait_for(lock, std::chrono::milliseconds(kDisplayAnswerMs),
                       [&] { return probe->finished; });
  return probe->finished && probe->answered;
}

// A Wayland compositor whose socket takes a connection.
bool WaylandAnswers() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  std::string path = name;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}

bool QtHasPlatform(const char* plugin) {
  const QString dir = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/";
  return std::filesystem::exists((dir + plugin).toStdString());
}

// The lines of a command's stderr that etshost itself wrote to say what went wrong: not the
// plugin's trace, not the telegrams of the bus, not the plugin's boxes (shown as windows already).
// Those stay in the log file.
bool ForTheBox(const std::string& line) {
  return !line.empty() && line.rfind("trace ", 0) != 0 && line.rfind("knx ", 0) != 0 &&
         line[0] != '[';
}

// Everything written goes on to `next` and into the log file (when there is one); the lines for
// the box are kept, up to what a box can show.
class DesktopOutput final : public std::streambuf {
 public:
  DesktopOutput(std::streambuf* next, int log) : next_(next), log_(log) {}
  void finish() { endLine(); }
  const std::vector<std::string>& kept() const { return kept_; }
  std::size_t leftOut() const { return leftOut_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    take(&ch, 1);
    return next_->sputc(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    take(s, static_cast<std::size_t>(n));
    return next_->sputn(s, n);
  }
  int sync() override { return next_->pubsync(); }

 private:
  static constexpr std::size_t kLines = 30;
  static constexpr std::size_t kLineLength = 400;
  void take(const char* s, std::size_t n) {
    for (std::size_t written = 0; log_ >= 0 && written < n;) {
      const ssize_t w = ::write(log_, s + written, n - written);
      if (w <= 0) break;  // a full disk loses the copy, never the command
      written += static_cast<std::size_t>(w);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (s[i] == '\n') {
        endLine();
      } else if (line_.size() < kLineLength) {
        line_ += s[i];
      }
    }
  }
  void endLine() {
    if (ForTheBox(line_)) {
      if (kept_.size() < kLines)
        kept_.push_back(line_);
      else
        ++leftOut_;
    }
    line_.clear();
  }
  std::streambuf* next_;
  int log_;
  std::string line_;
  std::vector<std::string> kept_;
  std::size_t leftOut_ = 0;
};

// The exit code etshost ends with when the display goes while the last box is up: Qt then ends
// the process with exit code 1 at once, and whoever started the command must still learn how the
// command itself ended. -1: no such box is up.
int statusIfDisplayGoes = -1;
void KeepStatusWhenTheDisplayGoes() {
  if (statusIfDisplayGoes < 0) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(statusIfDisplayGoes);
}

// The application object of the boxes of one command from the desktop: made for the first box,
// on the platform found reachable, and destroyed with this object, before etshost exits (an
// application object left to the process's exit takes the process down with it).
class DesktopBoxes {
 public:
  DesktopBoxes() = default;
  DesktopBoxes(const DesktopBoxes&) = delete;
  DesktopBoxes& operator=(const DesktopBoxes&) = delete;
  ~DesktopBoxes() {
    if (current_ == this) current_ = nullptr;
  }
  static DesktopBoxes* current() { return current_; }
  void makeCurrent() { current_ = this; }

  // `status`: the exit code etshost ends with should the display go while the box is up (-1:
  // the one Qt gives).
  bool show(const std::string& title, const std::string& text, int status = -1) {
    if (!QCoreApplication::instance()) {
      if (!probed_) platform_ = ReachablePlatform();
      probed_ = true;
      if (!platform_) return false;
      args_ = {"etshost"};
      if (!platform_->empty()) args_.insert(args_.end(), {"-platform", *platform_});
      for (std::string& a : args_) argv_.push_back(a.data());
      argv_.push_back(nullptr);
      argc_ = static_cast<int>(args_.size());
      application_ = std::make_unique<QApplication>(argc_, argv_.data());
      // After Qt's own handlers, so that it runs before them.
      static const bool kept = std::atexit(KeepStatusWhenTheDisplayGoes) == 0;
      (void)kept;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok);
    // Plain text: a file name or a stored text that looks like markup is shown as it is.
    box.setTextFormat(Qt::PlainText);
    // Above the other windows (the tool's window of another run, say): a window manager that
    // keeps new windows from taking the focus would otherwise put it under them, unseen.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    statusIfDisplayGoes = status;
    box.exec();
    statusIfDisplayGoes = -1;
    return true;
  }

 private:
  static inline DesktopBoxes* current_ = nullptr;
  bool probed_ = false;
  std::optional<std::string> platform_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QApplication> application_;
};

// The log file of a start from the desktop, made for the user alone; -1 when it cannot be made.
int OpenLog(const std::string& path) {
  if (path.empty()) return -1;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::string BoxText(int status, const DesktopOutput& output, const std::string& log) {
  std::string text;
  if (status == kExitNoFinish)
    text = "The commissioning tool ended without finishing: nothing of this run was stored.\n";
  for (const std::string& line : output.kept()) text += line + '\n';
  if (output.leftOut() > 0) text += "(and " + std::to_string(output.leftOut()) + " more lines)\n";
  if (text.empty()) text = "etshost ended with exit code " + std::to_string(status) + ".\n";
  if (!log.empty()) text += "\nEverything etshost wrote is in " + log + ".";
  return text;
}

}  // namespace

std::optional<std::string> ReachablePlatform() {
  if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen && *chosen) {
    // Qt tries the platforms of the list in turn and ends the process when none starts.
    std::string list = chosen;
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t end = std::min(list.find(';', at), list.size());
      const std::string entry = list.substr(at, end - at);
      const std::string name = entry.substr(0, entry.find(':'));
      at = end + 1;
      if (name == "xcb"                   ? XDisplayAnswers()
          : name.rfind("wayland", 0) == 0 ? WaylandAnswers()
                                          : !name.empty())
        return std::string();
    }
    return std::nullopt;
  }
  if (XDisplayAnswers()) return std::string("xcb");
  if (WaylandAnswers() && QtHasPlatform("libqwayland-generic.so")) return std::string("wayland");
  return std::nullopt;
}

bool ShowNotice(const std::string& title, const std::string& text) {
  if (DesktopBoxes* boxes = DesktopBoxes::current()) return boxes->show(title, text);
  DesktopBoxes once;
  return once.show(title, text);
}

platform::win::MessageBoxPresenter WindowMessageBoxes() {
  return [](platform::win::HWND, const char* text, const char* caption, platform::win::UINT) {
    ShowNotice(caption ? caption : "", text ? text : "");
    return platform::win::IDOK;
  };
}

std::string DesktopLogFile() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/osmer/etshost.log";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  return std::string(home) + "/.local/state/osmer/etshost.log";
}

int DesktopMain(int argc, char** argv) {
  DesktopBoxes boxes;
  boxes.makeCurrent();
  const std::string logPath = DesktopLogFile();
  const int log = OpenLog(logPath);
  DesktopOutput output(std::cerr.rdbuf(), log);
  std::streambuf* previous = std::cerr.rdbuf(&output);
  SetRunMessageBoxes(WindowMessageBoxes());
  const int status = Main(argc, argv);
  SetRunMessageBoxes(nullptr);
  std::cerr.flush();
  output.finish();
  std::cerr.rdbuf(previous);
  if (log >= 0) ::close(log);
  if (status != kExitDone)
    boxes.show("etshost", BoxText(status, output, log >= 0 ? logPath : ""), status);
  return status;
}

}  // namespace host
