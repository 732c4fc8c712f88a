#pragma once

#include <cstdint>
#include <functional>

#include "common/pipe/PipeMessage.h"
#include "platform/clock/Clock.h"
#include "platform/win/Win.h"
#include "plugin/host/HostInterfaces.h"
#include "plugin/pipe/PluginServices.h"

namespace plugin {

// The bridge between the tool's gateway messages and the live device connection that the host
// keeps for the device: obtains the connection through the host's top-level window, opens and
// closes it, relays the eight-byte frame window at 0xF123 and writes the programming-mode byte.
// One per module: the connection object, once obtained, is kept until the module unloads.
class LiveDeviceBridge final : public DeviceLink {
 public:
  static constexpr uint32_t kFrameWindow = piping::kFrameWindowAddress;
  static constexpr uint32_t kFrameSize = 8;
  static constexpr uint32_t kProgModeByte = 0x0060;
  static constexpr int32_t kMemoryKind = 2;
  static constexpr int64_t kConnectionWaitMs = 100;

  // `firstDevice` gives the first device of the current SetDevices list (no reference added) or
  // null; `dialog` gives the plugin dialog's window, where the walk to the top-level window starts.
  using FirstDevice = std::function<IUnknown*()>;
  using DialogWindow = std::function<platform::win::HWND()>;

  LiveDeviceBridge(platform::Clock& clock, FirstDevice firstDevice, DialogWindow dialog);
  LiveDeviceBridge(const LiveDeviceBridge&) = delete;
  LiveDeviceBridge& operator=(const LiveDeviceBridge&) = delete;
  ~LiveDeviceBridge() override;  // releases the connection object and the device

  // Failed without a device, a host window or an opened connection; NoConnectionObject when the
  // host did not deliver one in 100 ms.
  piping::ConnectResult OpenConnection() override;
  void CloseConnection() override;
  // The dialog's close and destroy: the same close, only while connected.
  void CloseIfConnected();
  // Writes the window from frame8[0..7] and reads it back into the same bytes.
  void RelayFrame(uint8_t* frame8) override;
  bool WriteProgLed(uint8_t value) override;

  // The end of a run: the device is not held past the dialog that used it (the connection object
  // is kept).
  void ReleaseDevice();

  bool DeviceConnected() const { return deviceConnected_; }
  bool HasConnectionObject() const { return static_cast<bool>(connection_); }

  // The host's top-level window: from `start`, to the parent while the window has the child
  // style, else to the owner, until there is none.
  static platform::win::HWND TopLevelWindow(platform::win::HWND start);

 private:
  // Takes IDevice afresh from the first device; the earlier pointer is released.
  IDevice* refreshDevice();

  platform::Clock& clock_;
  FirstDevice firstDevice_;
  DialogWindow dialog_;
  platform::com::ComPtr<IDevice> device_;
  // Written by the host's procedure, possibly after the call has returned: it must stay put.
  // Declared after device_, so it is released first.
  platform::com::ComPtr<DeviceConnection> connection_;
  bool deviceConnected_ = false;
  platform::win::UINT appProcMessage_ = 0;
};

}  // namespace plugin
