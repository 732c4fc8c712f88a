#pragma once

#include <memory>

#include "platform/clock/Clock.h"
#include "platform/com/Com.h"
#include "platform/win/Win.h"
#include "plugin/ets/ComEtsDevice.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/pipe/PipeServer.h"

namespace plugin {

class MyDeviceUi;

// The plugin's process-wide state, which lives as long as the module: the block store, the live
// device bridge with its kept connection object, the project storage over the host, and which
// object's dialog is running now (the host calls reach that object's device list).
struct PluginRuntime {
  PluginRuntime();

  platform::SteadyClock clock;
  std::unique_ptr<BlockStore> store;  // about 1 MB, allocated once
  MyDeviceUi* running = nullptr;
  platform::win::HWND dialog = nullptr;
  LiveDeviceBridge bridge;
  ComEtsDevice host;
  ComProjectStorage storage;
  platform::com::ModuleLock lock;
};

PluginRuntime& Runtime();

}  // namespace plugin
