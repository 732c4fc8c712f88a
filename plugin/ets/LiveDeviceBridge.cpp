#include "plugin/ets/LiveDeviceBridge.h"

namespace plugin {

using namespace platform::win;

LiveDeviceBridge::LiveDeviceBridge(platform::Clock& clock, FirstDevice firstDevice,
                                   DialogWindow dialog)
    : clock_(clock), firstDevice_(std::move(firstDevice)), dialog_(std::move(dialog)) {}

LiveDeviceBridge::~LiveDeviceBridge() = default;

IDevice* LiveDeviceBridge::refreshDevice() {
  platform::com::ComPtr<IDevice> fresh;
  if (IUnknown* first = firstDevice_ ? firstDevice_() : nullptr) {
    if (FAILED(first->QueryInterface(IID_IDevice, fresh.putVoid()))) fresh.detach();
  }
  device_ = std::move(fresh);
  return device_.get();
}

void LiveDeviceBridge::ReleaseDevice() {
  device_.reset();
}

HWND LiveDeviceBridge::TopLevelWindow(HWND start) {
  HWND current = start;
  // A bounded walk: a parent/owner cycle is a host fault, not a reason to hang.
  for (int steps = 0; current && steps < 1024; ++steps) {
    HWND next = (GetStyle(current) & WS_CHILD) ? GetParent(current) : GetOwner(current);
    if (!next) break;
    current = next;
  }
  return current;
}

piping::ConnectResult LiveDeviceBridge::OpenConnection() {
  using piping::ConnectResult;
  IDevice* device = refreshDevice();
  if (!device) return ConnectResult::Failed;

  // The host expects the parameter collection to have been fetched before the connection is asked
  // for; it is not read, and it is held until the operation ends, whatever its result.
  platform::com::ComPtr<IParameterCollection> parameters;
  if (FAILED(device->get_ParameterCollection(parameters.put()))) parameters.detach();

  if (appProcMessage_ == 0) appProcMessage_ = RegisterWindowMessage(kAppProcMessage);
  const HWND top = TopLevelWindow(dialog_ ? dialog_() : nullptr);
  const LRESULT address =
      top ? SendMessage(top, appProcMessage_, 0, reinterpret_cast<LPARAM>(kLiveConnectionRequest))
          : 0;
  if (address == 0) return ConnectResult::Failed;

  if (!connection_) {
    auto procedure = reinterpret_cast<ConnectionProcedure>(address);
    procedure(device, 0, 0, -1, &IID_DeviceConnection, connection_.putVoid());
    clock_.sleepMs(kConnectionWaitMs);
    if (!connection_) return ConnectResult::NoConnectionObject;
    int32_t unused = 0;
    connection_->Query(&unused);
  }
  if (FAILED(connection_->Open())) return ConnectResult::Failed;
  deviceConnected_ = true;
  return ConnectResult::Connected;
}

void LiveDeviceBridge::CloseConnection() {
  if (connection_) connection_->Close();
  deviceConnected_ = false;
}

void LiveDeviceBridge::CloseIfConnected() {
  if (deviceConnected_) CloseConnection();
}

void LiveDeviceBridge::RelayFrame(uint8_t* frame8) {
  // Without a device or before any connection object there is nobody to relay to: the frame goes
  // back as received.
  if (!refreshDevice() || !connection_) return;
  connection_->Write(kMemoryKind, kFrameWindow, kFrameSize, frame8, 0, 0);
  connection_->Read(kMemoryKind, kFrameWindow, kFrameSize, frame8);
}

bool LiveDeviceBridge::WriteProgLed(uint8_t value) {
  if (!refreshDevice() || !connection_) return false;
  const uint8_t byte = value;
  // The tool shows the LED by this result; a host that cannot tell gives success.
  return SUCCEEDED(connection_->Write(kMemoryKind, kProgModeByte, 1, &byte, 0, 0));
}

}  // namespace plugin
