#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/GatewayLink.h"
#include "host/Project.h"
#include "platform/win/Win.h"
#include "plugin/host/HostInterfaces.h"

namespace host {

// The host side of the plugin's interfaces. Every object is reference counted and keeps what it
// needs alive (the project, the link) through shared ownership, since the plugin may hold its
// references until its module unloads.

// The connection's result codes for the kinds of link failure (the plugin only looks at the sign).
inline constexpr HRESULT kLinkTimeout = static_cast<HRESULT>(0x800705B4u);        // ERROR_TIMEOUT
inline constexpr HRESULT kLinkRefused = static_cast<HRESULT>(0x80070005u);        // access denied
inline constexpr HRESULT kLinkProtocolError = static_cast<HRESULT>(0x8007000Du);  // invalid data

// The device object: IDevice and IDeviceExtData over one device of the project.
IUnknown* NewDevice(std::shared_ptr<Project> project, int64_t deviceId);
// The live device connection: open, close, write, read (kind 2, device memory) and the query.
DeviceConnection* NewDeviceConnection(std::shared_ptr<GatewayLink> link);
// The one live connection the host keeps for its device in this process, now reaching `link`
// (a reference is added for the caller). The plugin keeps the connection object it once got for
// as long as it stays loaded, so a later run in the same process must find the same object.
DeviceConnection* KeptDeviceConnection(std::shared_ptr<GatewayLink> link);

// The trace object's output: level, the name the plugin gave, the text.
struct TraceSettings {
  bool enabled = false;         // every level
  bool failuresAlways = false;  // level 2 (failures) even when not enabled
  bool on(int level) const { return enabled || (failuresAlways && level <= 2); }
  std::function<void(int level, const std::string& name, const std::string& text)> sink;
};
// A class factory that creates trace objects (HostTrace with its naming interface).
IClassFactory* NewTraceFactory(std::shared_ptr<TraceSettings> settings);

// The host's top-level window. It answers the registered message "ETS3:GETAPPPROC" with the text
// "GetLifeDeviceConnection" by the address of the connection procedure, which hands out
// `connection` (one reference per call). The window lives until DestroyWindow.
platform::win::HWND CreateHostWindow(DeviceConnection* connection);
// The procedure itself (the address the window gives out).
HRESULT LiveConnectionProcedure(IDevice* device, int32_t, int32_t, int32_t timeout, const IID* iid,
                                void** connection);

}  // namespace host
