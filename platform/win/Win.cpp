#include "platform/win/Win.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"

extern char** environ;

namespace platform::win {

namespace {

struct Timer {
  uint32_t periodMs;
  int64_t dueMs;
  uint64_t order;   // ties are delivered in the order the timers were set
  int wakeFd = -1;  // armed by WakeTimerOnReadable: the next tick comes early when it is readable
};

// Whether fd is readable (or hung up, or no descriptor any more), waiting up to ms for it.
bool Readable(int fd, int64_t ms) {
  pollfd p{fd, POLLIN, 0};
  const int timeout = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
  return poll(&p, 1, timeout) > 0;
}

struct Window {
  uint32_t style = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  bool visible = false;
  bool destroying = false;
  // Shared so that a send can keep the procedure alive without copying it (no allocation per
  // message), even when the procedure destroys its own window.
  std::shared_ptr<WindowProc> proc;
  std::map<uintptr_t, Timer> timers;
};

struct Modal {
  HWND dialog;
  bool ended = false;
  INT_PTR result = 0;
};

// The monotonic clock used when no other is given.
class MonotonicClock final : public Clock {
 public:
  int64_t nowMs() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void sleepMs(int64_t ms) override {
    if (ms <= 0) return;
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
};

std::string Lower(const char* s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

uint32_t RealStart(const char* path, int /*show*/, pid_t* pid) {
  if (pid) *pid = 0;
  if (!path || !*path) return 2;
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t child = 0;
  const int err = posix_spawn(&child, path, nullptr, nullptr, argv, environ);
  switch (err) {
    case 0:
      if (pid) *pid = child;
      return 33;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
      return 5;
    case ENOMEM:
      return 8;
    case ENOEXEC:
      return 11;
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    default:
      // Any other refusal is still a failure: 31 would count as started, and the caller would
      // then wait for a program that never ran.
      return 0;
  }
}

int DefaultPresenter(HWND, const char* text, const char* caption, UINT) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}

// Process-wide window state; one user-interface thread uses it.
struct State {
  std::map<uintptr_t, Window> windows;
  uintptr_t nextHandle = 1;
  std::map<std::string, UINT> messages;
  UINT nextMessage = 0xC000;
  uint64_t timerOrder = 0;
  std::vector<Modal*> modals;
  MonotonicClock monotonic;
  Clock* clock = nullptr;
  MessageBoxPresenter presenter;
  ProgramStarter starter;
  // How started programs ended; filled by whichever thread collects them.
  std::mutex programsMutex;
  std::condition_variable programEnded;
  std::map<pid_t, int> exitCodes;
  pid_t lastStarted = 0;
};

State& S() {
  static State* s = new State;  // never destroyed: handles may be used during exit
  return *s;
}

Clock& LoopClock() {
  return S().clock ? *S().clock : S().monotonic;
}

uintptr_t Id(HWND h) {
  return reinterpret_cast<uintptr_t>(h);
}
HWND Handle(uintptr_t id) {
  return reinterpret_cast<HWND>(id);
}

Window* Find(HWND h) {
  auto it = S().windows.find(Id(h));
  return it == S().windows.end() ? nullptr : &it->second;
}

Modal* ModalOf(HWND h) {
  for (Modal* m : S().modals)
    if (m->dialog == h) return m;
  return nullptr;
}

}  // namespace

HWND CreateWindow(uint32_t style, HWND parent, WindowProc proc) {
  if (parent && !Find(parent)) return nullptr;
  if ((style & WS_CHILD) && !parent) return nullptr;
  State& s = S();
  const uintptr_t id = s.nextHandle++;
  Window w;
  w.style = style & ~WS_VISIBLE;
  (style & WS_CHILD ? w.parent : w.owner) = parent;
  if (proc) w.proc = std::make_shared<WindowProc>(std::move(proc));
  s.windows.emplace(id, std::move(w));
  HWND h = Handle(id);
  SendMessage(h, WM_CREATE, 0, 0);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

bool DestroyWindow(HWND window) {
  Window* w = Find(window);
  if (!w || w->destroying) return false;
  w->destroying = true;
  std::vector<HWND> below;
  for (auto& [id, other] : S().windows)
    if (other.parent == window || other.owner == window) below.push_back(Handle(id));
  for (HWND c : below) DestroyWindow(c);
  if (Find(window)) {
    Find(window)->visible = false;
    SendMessage(window, WM_DESTROY, 0, 0);
  }
  if (Modal* m = ModalOf(window); m && !m->ended) {
    m->ended = true;
    m->result = 0;
  }
  S().windows.erase(Id(window));
  return true;
}

bool IsWindow(HWND window) {
  return Find(window) != nullptr;
}

HWND GetParent(HWND window) {
  const Window* w = Find(window);
  return w ? w->parent : nullptr;
}

HWND GetOwner(HWND window) {
  const Window* w = Find(window);
  return w ? w->owner : nullptr;
}

uint32_t GetStyle(HWND window) {
  const Window* w = Find(window);
  return w ? (w->style | (w->visible ? WS_VISIBLE : 0)) : 0;
}

bool ShowWindow(HWND window, int command) {
  Window* w = Find(window);
  if (!w) return false;
  const bool was = w->visible;
  const bool show = command != SW_HIDE;
  if (was != show) {
    w->visible = show;
    SendMessage(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
  }
  return was;
}

bool IsWindowVisible(HWND window) {
  const Window* w = Find(window);
  return w && w->visible;
}

UINT RegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  State& s = S();
  const std::string key = Lower(name);
  if (auto it = s.messages.find(key); it != s.messages.end()) return it->second;
  if (s.nextMessage == 0) return 0;  // all 16384 numbers taken
  const UINT number = s.nextMessage;
  s.nextMessage = number == 0xFFFF ? 0 : number + 1;
  s.messages.emplace(key, number);
  return number;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (!w || !w->proc) return 0;
  const std::shared_ptr<WindowProc> proc = w->proc;
  const LRESULT r = (*proc)(window, message, wParam, lParam);
  if (r == 0 && message == WM_CLOSE && ModalOf(window)) {
    // Default dialog processing of an unhandled close: the cancel command.
    return SendMessage(window, WM_COMMAND, IDCANCEL, 0);
  }
  return r;
}

bool SetTimer(HWND window, uintptr_t id, uint32_t periodMs) {
  Window* w = Find(window);
  if (!w) return false;
  const uint32_t period = periodMs == 0 ? 1 : periodMs;
  w->timers[id] = Timer{period, LoopClock().nowMs() + period, S().timerOrder++};
  return true;
}

bool WakeTimerOnReadable(HWND window, uintptr_t id, int fd) {
  Window* w = Find(window);
  if (!w || fd < 0) return false;
  auto it = w->timers.find(id);
  if (it == w->timers.end()) return false;
  it->second.wakeFd = fd;
  return true;
}

bool KillTimer(HWND window, uintptr_t id) {
  Window* w = Find(window);
  return w && w->timers.erase(id) > 0;
}

INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, WindowProc dialogProc,
                               LPARAM initParam) {
  if (!dialogProc) return -1;
  HWND h = CreateWindow(dialog.style & ~WS_VISIBLE, owner, nullptr);
  if (!h) return -1;
  Find(h)->proc = std::make_shared<WindowProc>(std::move(dialogProc));
  Modal modal{h};
  State& s = S();
  s.modals.push_back(&modal);
  SendMessage(h, WM_INITDIALOG, 0, initParam);
  if (!modal.ended && IsWindow(h)) ShowWindow(h, SW_SHOW);
  while (!modal.ended && IsWindow(h)) {
    // The next timer due, over every window of the thread.
    HWND target = nullptr;
    uintptr_t timerId = 0;
    const Timer* next = nullptr;
    for (auto& [id, w] : s.windows) {
      for (auto& [tid, t] : w.timers) {
        if (!next || t.dueMs < next->dueMs || (t.dueMs == next->dueMs && t.order < next->order)) {
          next = &t;
          target = Handle(id);
          timerId = tid;
        }
      }
    }
    if (!next) {
      // Nothing could ever end this dialog: do not keep the caller waiting for ever.
      std::fprintf(stderr, "modal dialog ended: no timer left to drive it\n");
      modal.ended = true;
      modal.result = -1;
      break;
    }
    Clock& clock = LoopClock();
    const int64_t wait = next->dueMs - clock.nowMs();
    if (wait > 0) {
      // The process's own clock waits on the descriptor itself; a clock of the caller's (tests)
      // passes its time and looks at the descriptor without waiting.
      const bool ownClock = s.clock == nullptr;
      if (next->wakeFd < 0 || (!Readable(next->wakeFd, ownClock ? wait : 0) && !ownClock))
        clock.sleepMs(wait);
    }
    // Sleeping may have run callbacks that changed windows and timers: look the timer up again.
    Window* w = Find(target);
    if (!w) continue;
    auto it = w->timers.find(timerId);
    if (it == w->timers.end()) continue;
    const bool woken = it->second.wakeFd >= 0 && Readable(it->second.wakeFd, 0);
    if (!woken && it->second.dueMs > clock.nowMs()) continue;
    it->second.wakeFd = -1;  // one early tick per arming
    it->second.dueMs = clock.nowMs() + it->second.periodMs;
    it->second.order = s.timerOrder++;
    SendMessage(target, WM_TIMER, timerId, 0);
    // A handler that armed the wake has its next tick a whole period after it returned (or
    // earlier, when the descriptor becomes readable), not at once because it took long.
    if ((w = Find(target)) == nullptr) continue;
    it = w->timers.find(timerId);
    if (it != w->timers.end() && it->second.wakeFd >= 0)
      it->second.dueMs = clock.nowMs() + it->second.periodMs;
  }
  s.modals.erase(std::find(s.modals.begin(), s.modals.end(), &modal));
  if (IsWindow(h)) DestroyWindow(h);
  return modal.result;
}

bool EndDialog(HWND dialog, INT_PTR result) {
  Modal* m = ModalOf(dialog);
  if (!m) return false;
  if (!m->ended) {
    m->ended = true;
    m->result = result;
    if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  }
  return true;
}

HWND ActiveModalDialog() {
  return S().modals.empty() ? nullptr : S().modals.back()->dialog;
}

void SetMessageLoopClock(Clock* clock) {
  S().clock = clock;
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  MessageBoxPresenter old = std::move(S().presenter);
  S().presenter = std::move(presenter);
  return old;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxPresenter presenter = S().presenter;
  return presenter ? presenter(owner, text, caption, type)
                   : DefaultPresenter(owner, text, caption, type);
}

ProgramStarter SetProgramStarter(ProgramStarter starter) {
  ProgramStarter old = std::move(S().starter);
  S().starter = std::move(starter);
  return old;
}

uint32_t StartProgram(const char* path, int show, pid_t* pid) {
  ProgramStarter starter = S().starter;
  if (pid) *pid = 0;
  pid_t started = 0;
  const uint32_t result = starter ? starter(path, show, &started) : RealStart(path, show, &started);
  if (pid) *pid = started;
  if (started > 0) {
    std::lock_guard<std::mutex> lock(S().programsMutex);
    S().lastStarted = started;
    S().exitCodes.erase(started);
  }
  return result;
}

bool ReapProgram(pid_t pid, bool wait) {
  if (pid <= 0) return true;
  int status = 0;
  pid_t got = 0;
  do {
    got = waitpid(pid, &status, wait ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  if (got < 0) return true;  // not a child of this process (any more): nothing to wait for
  const int code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : -1;
  {
    std::lock_guard<std::mutex> lock(S().programsMutex);
    S().exitCodes[pid] = code;
  }
  S().programEnded.notify_all();
  return true;
}

int ProgramExitCode(pid_t pid, int timeoutMs) {
  std::unique_lock<std::mutex> lock(S().programsMutex);
  const auto ended = [&] { return S().exitCodes.count(pid) != 0; };
  if (!S().programEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended)) return -1;
  return S().exitCodes[pid];
}

pid_t LastStartedProgram() {
  std::lock_guard<std::mutex> lock(S().programsMutex);
  return S().lastStarted;
}

uint32_t GetEnvironmentVariable(const char* name, char* buffer, uint32_t size) {
  if (!name) return 0;
  const char* value = std::getenv(name);
  if (!value) return 0;
  const std::size_t length = std::strlen(value);
  if (length >= 0xFFFFFFFFu) return 0;
  if (!buffer || length + 1 > size) return static_cast<uint32_t>(length + 1);
  std::memcpy(buffer, value, length + 1);
  return static_cast<uint32_t>(length);
}

bool SetEnvironmentVariable(const char* name, const char* value) {
  if (!name || !*name) return false;
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

}  // namespace platform::win
