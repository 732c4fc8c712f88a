#pragma once

#include <cstdint>
#include <memory>

#include "platform/com/Com.h"
#include "plugin/host/HostInterfaces.h"
#include "plugin/host/ShellInterfaces.h"

namespace plugin {

inline constexpr CLSID CLSID_MyDeviceUi =
    platform::com::GuidOf("{D27F2566-4317-4d8c-AE19-09B3921B4999}");
inline constexpr CLSID CLSID_MyDevicePage =
    platform::com::GuidOf("{60BBB0EC-18EA-46ED-953A-7A0DB26082CE}");
inline constexpr IID LIBID_VANDRELLib =
    platform::com::GuidOf("{92BDE3DE-08D2-413C-A541-055169486BD5}");
inline constexpr const char* kProgId = "Vandrel.MyDeviceUi.1";

// The plugin object the host creates for the gateway device. It answers QueryInterface for
// IUnknown and, in this order, IContextMenu, ISpecifyPropertyPages, DeviceUi and
// ISupportErrorInfo; it may be aggregated (then its interfaces delegate to the outer object).
class MyDeviceUi final : public IContextMenu,
                         public ISpecifyPropertyPages,
                         public DeviceUi,
                         public ISupportErrorInfo {
 public:
  // The class factory's create-instance: construction, then the asked interface.
  static HRESULT Create(IUnknown* outer, const IID& iid, void** out);

  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT QueryContextMenu(HMENU menu, uint32_t indexMenu, uint32_t idCmdFirst, uint32_t idCmdLast,
                           uint32_t flags) override;
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;
  HRESULT GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t* reserved, char* name,
                           uint32_t cchMax) override;

  HRESULT GetPages(CAUUID* pages) override;

  HRESULT SetDevices(uint32_t count, IUnknown** devices) override;
  HRESULT RunUi(platform::win::HWND parent) override;

  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // Hands the text to the host's trace when it has one and the level is enabled there. The text
  // is cut to 255 characters. Levels: 2 failures, 4 successes.
  void Trace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // The first device of the SetDevices list (no reference added), or null.
  IUnknown* FirstDevice() const {
    return deviceCount_ > 0 && devices_ ? devices_[0].get() : nullptr;
  }
  IDevice* Device() const { return device_.get(); }
  IDeviceExtData* ExtData() const { return extData_.get(); }

 private:
  // The non-delegating IUnknown that an aggregating outer object holds.
  class Inner final : public IUnknown {
   public:
    explicit Inner(MyDeviceUi& self) : self_(self) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    MyDeviceUi& self_;
  };

  explicit MyDeviceUi(IUnknown* outer);
  ~MyDeviceUi();
  void releaseDevices();

  Inner inner_{*this};
  IUnknown* outer_;
  platform::com::RefCount refs_;
  platform::com::ComPtr<HostTrace> trace_;
  platform::com::ComPtr<IDevice> device_;
  platform::com::ComPtr<IDeviceExtData> extData_;
  std::unique_ptr<platform::com::ComPtr<IUnknown>[]> devices_;
  uint32_t deviceCount_ = 0;
};

}  // namespace plugin
