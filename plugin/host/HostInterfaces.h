#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/com/ComString.h"
#include "platform/com/Variant.h"
#include "platform/win/Win.h"

// The host's interfaces that the plugin implements or calls, with the host's IIDs and vtable slots
// (slots count from 0; 0..2 are IUnknown's). Slots the plugin never calls are reserved
// placeholders, so every slot it does call sits exactly where the host has it. Both sides are
// compiled from these declarations: the plugin, and etshost with the test hosts.

#define OSMER_RESERVED_SLOT(n)        \
  virtual HRESULT ReservedSlot##n() { \
    return E_NOTIMPL;                 \
  }

inline constexpr IID IID_DeviceUi = platform::com::GuidOf("{9E81CEC9-B33D-4E4D-B035-B1A26112A53C}");
inline constexpr IID IID_IDevice = platform::com::GuidOf("{571421A3-3015-11D5-B40D-00104B091E6B}");
inline constexpr IID IID_IDeviceExtData =
    platform::com::GuidOf("{04DDED34-8EB1-4FF0-B04F-DFE81A842B7E}");
inline constexpr IID IID_DeviceConnection =
    platform::com::GuidOf("{C6C0A3CD-6520-4F5B-AF59-CCE3A5DA61A3}");
inline constexpr CLSID CLSID_HostTrace =
    platform::com::GuidOf("{7525BFB6-F4C1-11D3-B29A-00104B091E6B}");
inline constexpr IID IID_HostTrace =
    platform::com::GuidOf("{C95E37E8-F4E3-11D3-B29A-00104B091E6B}");
inline constexpr IID IID_TraceNaming =
    platform::com::GuidOf("{7525BFB5-F4C1-11D3-B29A-00104B091E6B}");

// Implemented by the plugin object; the host calls SetDevices, then RunUi.
class DeviceUi : public IUnknown {
 public:
  virtual HRESULT SetDevices(uint32_t count, IUnknown** devices) = 0;  // slot 3
  virtual HRESULT RunUi(platform::win::HWND parent) = 0;               // slot 4

 protected:
  ~DeviceUi() = default;
};

// A parameter of the device's application program.
class IParameterItem : public IUnknown {
 public:
  // clang-format off
  OSMER_RESERVED_SLOT(3) OSMER_RESERVED_SLOT(4) OSMER_RESERVED_SLOT(5) OSMER_RESERVED_SLOT(6)
  OSMER_RESERVED_SLOT(7) OSMER_RESERVED_SLOT(8) OSMER_RESERVED_SLOT(9) OSMER_RESERVED_SLOT(10)
  OSMER_RESERVED_SLOT(11) OSMER_RESERVED_SLOT(12) OSMER_RESERVED_SLOT(13) OSMER_RESERVED_SLOT(14)
  OSMER_RESERVED_SLOT(15) OSMER_RESERVED_SLOT(16) OSMER_RESERVED_SLOT(17) OSMER_RESERVED_SLOT(18)
  OSMER_RESERVED_SLOT(19) OSMER_RESERVED_SLOT(20) OSMER_RESERVED_SLOT(21)
  virtual HRESULT get_Text(BSTR* text) = 0;  // slot 22
  virtual HRESULT put_Text(BSTR text) = 0;  // slot 23
  OSMER_RESERVED_SLOT(24) OSMER_RESERVED_SLOT(25) OSMER_RESERVED_SLOT(26) OSMER_RESERVED_SLOT(27)
  OSMER_RESERVED_SLOT(28) OSMER_RESERVED_SLOT(29) OSMER_RESERVED_SLOT(30) OSMER_RESERVED_SLOT(31)
  OSMER_RESERVED_SLOT(32) OSMER_RESERVED_SLOT(33) OSMER_RESERVED_SLOT(34) OSMER_RESERVED_SLOT(35)
  OSMER_RESERVED_SLOT(36)
  virtual HRESULT get_Value(VARIANT* value) = 0;  // slot 37
  virtual HRESULT put_Value(VARIANT value) = 0;  // slot 38
  // clang-format on

 protected:
  ~IParameterItem() = default;
};

// A communication object of the device. Flags are 16-bit booleans.
class IObjectItem : public IUnknown {
 public:
  // clang-format off
  OSMER_RESERVED_SLOT(3) OSMER_RESERVED_SLOT(4) OSMER_RESERVED_SLOT(5) OSMER_RESERVED_SLOT(6)
  OSMER_RESERVED_SLOT(7) OSMER_RESERVED_SLOT(8) OSMER_RESERVED_SLOT(9) OSMER_RESERVED_SLOT(10)
  OSMER_RESERVED_SLOT(11) OSMER_RESERVED_SLOT(12) OSMER_RESERVED_SLOT(13) OSMER_RESERVED_SLOT(14)
  OSMER_RESERVED_SLOT(15) OSMER_RESERVED_SLOT(16) OSMER_RESERVED_SLOT(17) OSMER_RESERVED_SLOT(18)
  OSMER_RESERVED_SLOT(19) OSMER_RESERVED_SLOT(20) OSMER_RESERVED_SLOT(21)
  virtual HRESULT get_Text(BSTR* text) = 0;  // slot 22
  virtual HRESULT put_Text(BSTR text) = 0;  // slot 23
  OSMER_RESERVED_SLOT(24) OSMER_RESERVED_SLOT(25) OSMER_RESERVED_SLOT(26) OSMER_RESERVED_SLOT(27)
  OSMER_RESERVED_SLOT(28) OSMER_RESERVED_SLOT(29) OSMER_RESERVED_SLOT(30) OSMER_RESERVED_SLOT(31)
  OSMER_RESERVED_SLOT(32) OSMER_RESERVED_SLOT(33) OSMER_RESERVED_SLOT(34) OSMER_RESERVED_SLOT(35)
  virtual HRESULT get_Value(VARIANT* value) = 0;  // slot 36
  OSMER_RESERVED_SLOT(37)
  virtual HRESULT get_Priority(int32_t* priority) = 0;  // slot 38, 0..3
  OSMER_RESERVED_SLOT(39)
  virtual HRESULT get_WriteFlag(VARIANT_BOOL* on) = 0;  // slot 40
  virtual HRESULT put_WriteFlag(VARIANT_BOOL on) = 0;  // slot 41
  virtual HRESULT get_ReadFlag(VARIANT_BOOL* on) = 0;  // slot 42
  virtual HRESULT put_ReadFlag(VARIANT_BOOL on) = 0;  // slot 43
  virtual HRESULT get_TransmitFlag(VARIANT_BOOL* on) = 0;  // slot 44
  virtual HRESULT put_TransmitFlag(VARIANT_BOOL on) = 0;  // slot 45
  OSMER_RESERVED_SLOT(46)
  virtual HRESULT put_UpdateFlag(VARIANT_BOOL on) = 0;  // slot 47
  virtual HRESULT get_CommunicationFlag(VARIANT_BOOL* on) = 0;  // slot 48
  virtual HRESULT put_CommunicationFlag(VARIANT_BOOL on) = 0;  // slot 49
  OSMER_RESERVED_SLOT(50) OSMER_RESERVED_SLOT(51)
  virtual HRESULT get_SubObject(IUnknown** subObject) = 0;  // slot 52
  OSMER_RESERVED_SLOT(53) OSMER_RESERVED_SLOT(54) OSMER_RESERVED_SLOT(55) OSMER_RESERVED_SLOT(56)
  OSMER_RESERVED_SLOT(57)
  virtual HRESULT get_Number(int16_t* number) = 0;  // slot 58
  // clang-format on

 protected:
  ~IObjectItem() = default;
};

// The two collections have one layout; item indexes start at 1.
template <class ItemType>
class IEtsCollection : public IUnknown {
 public:
  // clang-format off
  OSMER_RESERVED_SLOT(3) OSMER_RESERVED_SLOT(4) OSMER_RESERVED_SLOT(5) OSMER_RESERVED_SLOT(6)
  OSMER_RESERVED_SLOT(7) OSMER_RESERVED_SLOT(8) OSMER_RESERVED_SLOT(9) OSMER_RESERVED_SLOT(10)
  OSMER_RESERVED_SLOT(11) OSMER_RESERVED_SLOT(12) OSMER_RESERVED_SLOT(13) OSMER_RESERVED_SLOT(14)
  OSMER_RESERVED_SLOT(15) OSMER_RESERVED_SLOT(16) OSMER_RESERVED_SLOT(17) OSMER_RESERVED_SLOT(18)
  OSMER_RESERVED_SLOT(19) OSMER_RESERVED_SLOT(20)
  virtual HRESULT get_Count(int32_t* count) = 0;  // slot 21
  OSMER_RESERVED_SLOT(22) OSMER_RESERVED_SLOT(23) OSMER_RESERVED_SLOT(24) OSMER_RESERVED_SLOT(25)
  // index: a VT_I4 variant.
  virtual HRESULT Item(VARIANT index, ItemType** item) = 0;  // slot 26
  // clang-format on

 protected:
  ~IEtsCollection() = default;
};
using IParameterCollection = IEtsCollection<IParameterItem>;
using IObjectCollection = IEtsCollection<IObjectItem>;

class IDevice : public IUnknown {
 public:
  // clang-format off
  OSMER_RESERVED_SLOT(3) OSMER_RESERVED_SLOT(4) OSMER_RESERVED_SLOT(5) OSMER_RESERVED_SLOT(6)
  OSMER_RESERVED_SLOT(7) OSMER_RESERVED_SLOT(8) OSMER_RESERVED_SLOT(9) OSMER_RESERVED_SLOT(10)
  OSMER_RESERVED_SLOT(11) OSMER_RESERVED_SLOT(12) OSMER_RESERVED_SLOT(13) OSMER_RESERVED_SLOT(14)
  OSMER_RESERVED_SLOT(15) OSMER_RESERVED_SLOT(16) OSMER_RESERVED_SLOT(17) OSMER_RESERVED_SLOT(18)
  OSMER_RESERVED_SLOT(19) OSMER_RESERVED_SLOT(20) OSMER_RESERVED_SLOT(21) OSMER_RESERVED_SLOT(22)
  OSMER_RESERVED_SLOT(23) OSMER_RESERVED_SLOT(24) OSMER_RESERVED_SLOT(25) OSMER_RESERVED_SLOT(26)
  OSMER_RESERVED_SLOT(27) OSMER_RESERVED_SLOT(28) OSMER_RESERVED_SLOT(29) OSMER_RESERVED_SLOT(30)
  OSMER_RESERVED_SLOT(31) OSMER_RESERVED_SLOT(32) OSMER_RESERVED_SLOT(33) OSMER_RESERVED_SLOT(34)
  OSMER_RESERVED_SLOT(35) OSMER_RESERVED_SLOT(36) OSMER_RESERVED_SLOT(37) OSMER_RESERVED_SLOT(38)
  OSMER_RESERVED_SLOT(39) OSMER_RESERVED_SLOT(40) OSMER_RESERVED_SLOT(41) OSMER_RESERVED_SLOT(42)
  OSMER_RESERVED_SLOT(43) OSMER_RESERVED_SLOT(44) OSMER_RESERVED_SLOT(45) OSMER_RESERVED_SLOT(46)
  OSMER_RESERVED_SLOT(47) OSMER_RESERVED_SLOT(48) OSMER_RESERVED_SLOT(49)
  virtual HRESULT get_ObjectCollection(IObjectCollection** objects) = 0;           // slot 50
  virtual HRESULT get_ParameterCollection(IParameterCollection** parameters) = 0;  // slot 51
  // clang-format on

 protected:
  ~IDevice() = default;
};

class IDeviceExtData : public IUnknown {
 public:
  // A name never written gives a null variant.
  virtual HRESULT ReadExtData(BSTR name, VARIANT* data) = 0;  // slot 3
  virtual HRESULT WriteExtData(BSTR name, VARIANT data) = 0;  // slot 4

 protected:
  ~IDeviceExtData() = default;
};

// The host's live connection to the device. `kind` is always 2 from the plugin.
class DeviceConnection : public IUnknown {
 public:
  // clang-format off
  virtual HRESULT Open() = 0;  // slot 3
  virtual HRESULT Close() = 0;  // slot 4
  OSMER_RESERVED_SLOT(5) OSMER_RESERVED_SLOT(6) OSMER_RESERVED_SLOT(7)
  virtual HRESULT Write(int32_t kind, uint32_t address, uint32_t count, const uint8_t* bytes,
                        int32_t reserved1, int32_t reserved2) = 0;  // slot 8
  OSMER_RESERVED_SLOT(9)
  // slot 10: the buffer gets what was read
  virtual HRESULT Read(int32_t kind, uint32_t address, uint32_t count, uint8_t* buffer) = 0;
  OSMER_RESERVED_SLOT(11) OSMER_RESERVED_SLOT(12) OSMER_RESERVED_SLOT(13) OSMER_RESERVED_SLOT(14)
  OSMER_RESERVED_SLOT(15) OSMER_RESERVED_SLOT(16) OSMER_RESERVED_SLOT(17) OSMER_RESERVED_SLOT(18)
  OSMER_RESERVED_SLOT(19) OSMER_RESERVED_SLOT(20)
  virtual HRESULT Query(int32_t* value) = 0;  // slot 21, the value is not used
  // clang-format on

 protected:
  ~DeviceConnection() = default;
};

// The procedure the host gives for "GetLifeDeviceConnection": (IDevice, 0, 0, -1, IID of
// DeviceConnection, where to store the connection). The host may store the connection later.
using ConnectionProcedure = HRESULT (*)(IDevice* device, int32_t reserved1, int32_t reserved2,
                                        int32_t timeout, const IID* iid, void** connection);
inline constexpr const char* kAppProcMessage = "ETS3:GETAPPPROC";
inline constexpr const char* kLiveConnectionRequest = "GetLifeDeviceConnection";

class HostTrace : public IUnknown {
 public:
  virtual HRESULT Write(int32_t level, const char* text) = 0;         // slot 3, 8-bit text
  virtual HRESULT Enabled(int32_t level, VARIANT_BOOL* enabled) = 0;  // slot 4

 protected:
  ~HostTrace() = default;
};

class TraceNaming : public IUnknown {
 public:
  // clang-format off
  OSMER_RESERVED_SLOT(3) OSMER_RESERVED_SLOT(4) OSMER_RESERVED_SLOT(5) OSMER_RESERVED_SLOT(6)
  OSMER_RESERVED_SLOT(7) OSMER_RESERVED_SLOT(8) OSMER_RESERVED_SLOT(9)
  virtual HRESULT SetName(BSTR name) = 0;  // slot 10
  // clang-format on

 protected:
  ~TraceNaming() = default;
};
