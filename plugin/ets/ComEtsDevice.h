#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock/Clock.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/ets/storage/EtsDevice.h"
#include "plugin/ets/storage/ProjectStorage.h"
#include "plugin/host/HostInterfaces.h"

namespace plugin {

// The project storage's view of the host (EtsDevice) over the host's COM interfaces. Every count
// and item call asks the first device of the SetDevices list for IDevice afresh, fetches the
// collection from it and releases both again, so a device list changed between two calls is
// followed at once and nothing of the host is kept between calls but the one item handed out
// (released by the next item call, by ReleaseItem, or on destruction). Texts are converted
// between the storage's Windows-1252 bytes and COM strings here, and nowhere else.
class ComEtsDevice final : public EtsDevice {
 public:
  // The first device of the current list (no reference added) or null.
  using FirstDevice = std::function<IUnknown*()>;
  // The IDeviceExtData that the plugin object took at SetDevices (no reference added) or null.
  using ExtDataSource = std::function<IDeviceExtData*()>;
  // The plugin object's trace (it checks the level and cuts the text).
  using TraceSink = std::function<void(int level, std::string_view text)>;

  ComEtsDevice(FirstDevice firstDevice, ExtDataSource extData, TraceSink trace);
  ComEtsDevice(const ComEtsDevice&) = delete;
  ComEtsDevice& operator=(const ComEtsDevice&) = delete;
  ~ComEtsDevice() override;

  bool hasDevice() override;
  bool parameterCount(int32_t& count) override;
  EtsParameter* parameter(int32_t index) override;
  bool objectCount(int32_t& count) override;
  EtsObject* object(int32_t index) override;

  bool hasExtData() override;
  int32_t readExtData(std::string_view name, std::span<uint8_t> bytes, ExtDataRead& read) override;
  ExtDataWrite writeExtData(std::string_view name, std::span<const uint8_t> bytes) override;

  void trace(int level, std::string_view text) override;
  void showInfo(std::string_view text) override;

  // Drops the item handed out last; the end of a run must not keep host objects alive.
  void ReleaseItem();

  // Host calls made so far (every interface call but AddRef/Release), for measurements.
  uint64_t hostCalls() const { return calls_; }

 private:
  class Parameter final : public EtsParameter {
   public:
    HostText readText(std::string& out) override;
    void writeText(std::string_view text) override;
    bool readValue(HostValue& out) override;
    void writeInteger(HostValueType type, int32_t number) override;
    void writeTextValue(std::string_view text) override;

    platform::com::ComPtr<IParameterItem> item;
    uint64_t* calls = nullptr;
  };

  class Object final : public EtsObject {
   public:
    HostText readText(std::string& out) override;
    void writeText(std::string_view text) override;
    void readValue() override;
    bool readNumber(int16_t& number) override;
    bool hasSubObject() override;
    bool readPriority(int32_t& priority) override;
    bool readFlag(ObjectFlag flag, bool& on) override;
    void writeFlag(ObjectFlag flag, bool on) override;

    platform::com::ComPtr<IObjectItem> item;
    uint64_t* calls = nullptr;
  };

  // IDevice of the first device, with a reference of its own; empty when there is none.
  platform::com::ComPtr<IDevice> freshDevice();

  FirstDevice firstDevice_;
  ExtDataSource extData_;
  TraceSink trace_;
  uint64_t calls_ = 0;
  Parameter parameter_;
  Object object_;
};

// The project storage of the plugin module: ProjectStorage over the COM host.
class ComProjectStorage final : public ProjectStorage {
 public:
  ComProjectStorage(ComEtsDevice& device, platform::Clock& clock, BlockStore& store)
      : ProjectStorage(device, clock, store) {}
};

}  // namespace plugin
