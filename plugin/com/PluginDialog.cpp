#include "plugin/com/PluginDialog.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/channel/UnixSocketChannel.h"
#include "plugin/com/MyDeviceUi.h"
#include "plugin/com/PluginRuntime.h"
#include "plugin/com/Resources.h"

#ifndef OSMER_TOOL_FOLDER
#error "OSMER_TOOL_FOLDER (the ToolFolder setting) must be defined by the build"
#endif

namespace plugin {

using namespace platform::win;

PluginDialog::PluginDialog(MyDeviceUi& object, PluginRuntime& runtime)
    : object_(object), runtime_(runtime) {}

INT_PTR PluginDialog::Run(HWND parent) {
  const INT_PTR code = DialogBoxIndirectParam(
      PluginDialogTemplate(), parent,
      [this](HWND h, UINT m, WPARAM w, LPARAM l) { return onMessage(h, m, w, l); }, 0);
  // The destroy handler has run; nothing of this run may stay reachable.
  closeChannelAndConnection();
  runtime_.bridge.ReleaseDevice();
  runtime_.host.ReleaseItem();
  runtime_.dialog = nullptr;
  reapTool();
  return code;
}

bool PluginDialog::toolHasEnded() {
  // Collected through the platform layer, which keeps the tool's exit code for the host.
  if (toolPid_ > 0 && !toolEnded_ && ReapProgram(toolPid_, false)) toolEnded_ = true;
  return toolEnded_;
}

void PluginDialog::reapTool() {
  // The tool normally ends right after Finish, a moment after the dialog has ended. The host is not
  // kept waiting for that, and the tool must not stay behind as a zombie for the host's lifetime:
  // a thread of its own waits for it.
  if (toolPid_ <= 0 || toolHasEnded()) return;
  const pid_t pid = toolPid_;
  // The waiting thread runs code of this module: the module lock keeps it loaded until then.
  platform::com::ModuleLock& lock = runtime_.lock;
  lock.lock();
  try {
    std::thread([pid, &lock] {
      ReapProgram(pid, true);
      lock.unlock();
    }).detach();
  } catch (const std::system_error&) {
    lock.unlock();  // no thread to be had: the tool is left to the host's own reaping
  }
  toolEnded_ = true;
}

bool PluginDialog::BuildLaunchCommand(char (&command)[kCommandLimit]) {
  char base[kEnvLimit] = {};
  const uint32_t length =
      GetEnvironmentVariable("COMMONPROGRAMFILES", base, static_cast<uint32_t>(sizeof base));
  if (length >= sizeof base) return false;  // too long to read: not used
  const int n = std::snprintf(command, sizeof command, "%s/EIBA sc/Baggage/%s/%s", base,
                              OSMER_TOOL_FOLDER, "Osmer");
  return n > 0 && static_cast<std::size_t>(n) < sizeof command;
}

INT_PTR PluginDialog::onMessage(HWND h, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      hwnd_ = h;
      runtime_.dialog = h;
      startSequence();
      return 0;  // no focus set
    case WM_TIMER:
      onTimer();
      return 1;
    case WM_SHOWWINDOW:
      ShowWindow(h, SW_HIDE);
      return 1;
    case WM_CLOSE:
      closeChannelAndConnection();
      // Without its channel the tool can never send Finish: end as a cancel instead of waiting.
      end(kToolGone);
      return 1;
    case WM_DESTROY:
      closeChannelAndConnection();
      return 1;
    case WM_COMMAND:
      if ((wParam & 0xFFFF) == IDCANCEL) end(2);
      return 1;
    case WM_CREATE:
      return 1;
    default:
      return 0;
  }
}

void PluginDialog::startSequence() {
  // 1. The channel; without it nothing else starts and the dialog ends at once.
  std::string error;
  auto server = platform::UnixSocketServer::create(platform::DefaultChannelPath(), &error);
  if (!server) {
    object_.Trace(2, "Failed to create the pipe [%s]", error.c_str());
    end(-1);
    return;
  }
  channel_ = std::move(server);
  server_.emplace(*channel_, runtime_.clock, *runtime_.store,
                  PluginServices{runtime_.bridge, runtime_.storage, *this});
  server_->setHideDialogHook([this] { ShowWindow(hwnd_, SW_HIDE); });

  // 2. The poll timer.
  SetTimer(hwnd_, kPollTimer, kPollPeriodMs);

  // 3. The launch command.
  char command[kCommandLimit] = {};
  const bool commandOk = BuildLaunchCommand(command);

  // 4. The sixteen text blocks, 482..485 then 1210..1221.
  runtime_.storage.LoadAllBlocks();

  // 5. The tool.
  if (!commandOk) {
    object_.Trace(2, "COMMONPROGRAMFILES is longer than 255 characters: Osmer not started");
    end(1);
    return;
  }
  const uint32_t started = StartProgram(command, SW_SHOWNORMAL, &toolPid_);
  if (started < 31) {
    object_.Trace(2, "Failed to start %s [%u]", command, started);
    end(1);
    return;
  }
  object_.Trace(4, "Started %s", command);
}

void PluginDialog::onTimer() {
  if (!server_) return;
  // The tool gone without Finish: its queued messages are read first (a Finish among them still
  // counts), so its process having ended only decides while it never connected; once connected,
  // the channel reports the end after the last message has been read. The process is looked at
  // before the poll: a tool that had ended by then had made any connection of its own before the
  // poll accepts, so an end seen after the poll can never hide a connection (and a Finish) that
  // came just after it.
  const bool endedBeforePoll = toolHasEnded();
  server_->Poll();
  if (!server_ || ending_) return;  // the poll ended the run (Finish)
  // One message per tick stays the rule; but after a relay the tool's next request follows the
  // answer at once (or its retry pause), and waiting out the rest of a period for it would add
  // to every frame.
  if (server_->AwaitsNextFrame())
    WakeTimerOnReadable(hwnd_, kPollTimer, channel_->readableHandle());
  if (channel_->clientGone() || (endedBeforePoll && !server_->PipeConnected())) {
    object_.Trace(2, "Osmer ended without Finish");
    end(kToolGone);
  }
}

void PluginDialog::closeChannelAndConnection() {
  if (hwnd_) KillTimer(hwnd_, kPollTimer);
  server_.reset();
  channel_.reset();
  runtime_.bridge.CloseIfConnected();
}

void PluginDialog::StopTimer() {
  KillTimer(hwnd_, kPollTimer);
}

void PluginDialog::end(int code) {
  if (ending_) return;  // the first end decides
  ending_ = true;
  platform::win::EndDialog(hwnd_, code);
}

}  // namespace plugin
