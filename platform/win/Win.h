#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class Clock;
}

// The window layer the plugin and its host share inside one process: window handles with parent,
// owner and child style, registered messages, synchronous sends to a window procedure, timers, a
// modal dialog loop on the calling thread, task-modal message boxes, program start and the
// environment. All of it is process-wide state used from the one user-interface thread.

namespace platform::win {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
struct WindowHandle;
using HWND = WindowHandle*;

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr uint32_t WS_POPUP = 0x80000000u;
inline constexpr uint32_t WS_CHILD = 0x40000000u;
inline constexpr uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr uint32_t DS_SETFONT = 0x0040u;
inline constexpr uint32_t DS_CENTER = 0x0800u;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONINFORMATION = 0x0040;
inline constexpr UINT MB_TASKMODAL = 0x2000;

// A window procedure; for a dialog procedure the result is TRUE (non-zero) when it handled the
// message, so the default dialog processing does not run for it.
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A window whose style has WS_CHILD gets `parent` as its parent; any other gets it as its owner.
HWND CreateWindow(uint32_t style, HWND parent, WindowProc proc);
// Destroys the window (owned and child windows first), sending WM_DESTROY to each.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
HWND GetParent(HWND window);  // the parent of a child window, else null
HWND GetOwner(HWND window);   // the owner of a window that is not a child, else null
uint32_t GetStyle(HWND window);
// Changes the visibility; a change sends WM_SHOWWINDOW (wParam 1 shown, 0 hidden) after it is made.
// Returns whether the window was visible before.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);

// The same name gives the same number (0xC000..0xFFFF) in this process; 0 for an empty name.
UINT RegisterWindowMessage(const char* name);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A timer delivers WM_TIMER (wParam = id) from the modal loop; setting an id again restarts it.
bool SetTimer(HWND window, uintptr_t id, uint32_t periodMs);
// Called from the timer's own WM_TIMER handler: the next tick of this timer comes a whole period
// after the handler has returned, or as soon as `fd` is readable, whichever is first; once (the
// next tick disarms it). A handler that waited long on something it expects an answer to can so
// take the next message when it arrives instead of at the next period. False for an unknown
// timer or a negative descriptor.
bool WakeTimerOnReadable(HWND window, uintptr_t id, int fd);
bool KillTimer(HWND window, uintptr_t id);

// Dialog template as a resource describes it; the loop needs only the style.
struct DialogTemplate {
  uint32_t style;
  int16_t x, y, cx, cy;  // dialog units
  const char* fontName;
  int16_t pointSize;
  const char* caption;  // null: none
};

// Runs a modal dialog on the calling thread: WM_INITDIALOG (lParam = initParam), show, then timer
// messages until EndDialog; then the window is destroyed and the end code returned. -1 when the
// dialog cannot be created (a child style without a parent) or the loop has nothing left that
// could ever end it (no timer running).
INT_PTR DialogBoxIndirectParam(const DialogTemplate& dialog, HWND owner, WindowProc dialogProc,
                               LPARAM initParam);
bool EndDialog(HWND dialog, INT_PTR result);
// The innermost modal dialog running on this thread, or null.
HWND ActiveModalDialog();

// The clock of the modal loop's timers (null: the process's monotonic clock). Tests give a
// FakeClock so that timer-driven behaviour runs without waiting.
void SetMessageLoopClock(Clock* clock);

// Task-modal message boxes: the host chooses who presents them. The default presenter writes the
// box to stderr and answers IDOK.
using MessageBoxPresenter =
    std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);  // returns the old one
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Starts the program at `path` directly (no shell, no splitting at blanks), with the process's
// environment and the path as its only argument. Results keep the Windows convention: 32 and
// above is success, 31 or less a failure (2 not found, 3 bad folder or path, 5 denied, 8 no
// memory, 11 not a program, 0 any other refusal). *pid gets the started process (0 when none).
using ProgramStarter = std::function<uint32_t(const char* path, int show, pid_t* pid)>;
ProgramStarter SetProgramStarter(ProgramStarter starter);  // null restores the real one
uint32_t StartProgram(const char* path, int show, pid_t* pid);

// How programs started by StartProgram ended, kept for whoever asks (a process's exit status can
// be collected once only: the one who waits for it records it here). ReapProgram collects `pid`
// (waiting for it to end when `wait` is set) and is true once it has ended; ProgramExitCode waits
// at most timeoutMs for it and gives its exit code, 128 + the signal that ended it, or -1 when it
// has not ended by then. LastStartedProgram: the process StartProgram last started (0: none).
bool ReapProgram(pid_t pid, bool wait);
int ProgramExitCode(pid_t pid, int timeoutMs);
pid_t LastStartedProgram();

// Like the Windows call: the value's length without terminator when it fits into `size`
// (including the terminator), else the size needed including the terminator; 0 when unset.
uint32_t GetEnvironmentVariable(const char* name, char* buffer, uint32_t size);
bool SetEnvironmentVariable(const char* name, const char* value);  // null value unsets

// An environment variable set (or, with a null value, unset) for the guard's life; the value it
// had before, or its absence, comes back however the scope ends.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) previous_ = before;
    SetEnvironmentVariable(name, value);
  }
  ~ScopedEnvironmentVariable() {
    SetEnvironmentVariable(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace platform::win
