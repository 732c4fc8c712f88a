#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>

#include "platform/channel/Channel.h"
#include "platform/win/Win.h"
#include "plugin/pipe/PipeServer.h"
#include "plugin/pipe/PluginServices.h"

namespace plugin {

class MyDeviceUi;
struct PluginRuntime;

// The hidden modal dialog (resource 201) that owns the channel server and its 10 ms timer for one
// RunUi, starts the tool and stays open until the tool sends Finish. It never keeps the host
// waiting: it also ends when the channel cannot be created, when the tool cannot be started, and
// when the tool goes away without Finish. It is the server's DialogControl: Finish stops its timer
// and ends it.
class PluginDialog final : private DialogControl {
 public:
  static constexpr uintptr_t kPollTimer = 1;
  static constexpr uint32_t kPollPeriodMs = 10;
  static constexpr std::size_t kEnvLimit = 256;      // COMMONPROGRAMFILES is read with this limit
  static constexpr std::size_t kCommandLimit = 512;  // the LaunchCommand
  // End code when the tool went away without Finish (as a cancel: nothing stored).
  static constexpr int kToolGone = 2;

  PluginDialog(MyDeviceUi& object, PluginRuntime& runtime);
  PluginDialog(const PluginDialog&) = delete;
  PluginDialog& operator=(const PluginDialog&) = delete;

  // Runs the dialog modally with `parent` as owner; returns its end code (-1: not created).
  platform::win::INT_PTR Run(platform::win::HWND parent);

  // The LaunchCommand: $COMMONPROGRAMFILES/EIBA sc/Baggage/<ToolFolder>/Osmer. False when the
  // variable's value does not fit the 256-byte limit (or the command its 512 bytes).
  static bool BuildLaunchCommand(char (&command)[kCommandLimit]);

 private:
  platform::win::INT_PTR onMessage(platform::win::HWND h, platform::win::UINT message,
                                   platform::win::WPARAM wParam, platform::win::LPARAM lParam);
  void startSequence();
  void onTimer();
  void closeChannelAndConnection();
  void end(int code);
  void StopTimer() override;
  void EndDialog(int result) override { end(result); }
  // Whether the started tool's process has ended (it is reaped then).
  bool toolHasEnded();
  // After the run: the tool still running is reaped when it ends, without waiting for it here.
  void reapTool();

  MyDeviceUi& object_;
  PluginRuntime& runtime_;
  platform::win::HWND hwnd_ = nullptr;
  std::unique_ptr<platform::ServerChannel> channel_;
  std::optional<PipeServer> server_;
  pid_t toolPid_ = 0;
  bool toolEnded_ = false;
  bool ending_ = false;
};

}  // namespace plugin
