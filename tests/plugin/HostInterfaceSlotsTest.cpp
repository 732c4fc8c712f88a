// Every host operation the plugin calls sits in the vtable slot the host has it in.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "plugin/host/HostInterfaces.h"

namespace {

// A pointer to a virtual member holds 1 + the byte offset of its vtable entry (Itanium C++ ABI).
template <class C, class F>
std::size_t SlotOf(F C::*member) {
  // Mirrors the two words of a member pointer. In a 64-bit build, slot 3 is stored as 1 + 3 * 8 =
  // 25, and (25 - 1) / 8 gives 3 again. This holds for virtual members only; for others the first
  // word is a plain function address.
  struct Representation {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } rep;
  // Stops the build where member pointers have another size, since the copy below would then read
  // the wrong bytes.
  static_assert(sizeof(member) == sizeof(rep));
  // Copies the bytes because reading the member pointer through an unrelated type would be
  // undefined behaviour.
  std::memcpy(&rep, &member, sizeof rep);
  return (rep.pointer - 1) / sizeof(void*);
}

// The host and the plugin find each other's methods by position alone, so adding, removing or
// moving a virtual method shifts every later one without a compile error. This table turns such a
// shift into a named failure.
TEST(HostInterfaceSlots, MatchTheHostsLayout) {
  struct Case {
    const char* name;
    std::size_t slot, expected;
  };
  // QueryInterface, AddRef and Release take slots 0 to 2, so an interface's own methods start at
  // 3. Numbers missing between rows are slots without a case, such as 46 between put_TransmitFlag
  // and put_UpdateFlag.
  const Case cases[] = {
      {"IUnknown::QueryInterface", SlotOf(&IUnknown::QueryInterface), 0},
      {"IUnknown::Release", SlotOf(&IUnknown::Release), 2},
      {"DeviceUi::SetDevices", SlotOf(&DeviceUi::SetDevices), 3},
      {"DeviceUi::RunUi", SlotOf(&DeviceUi::RunUi), 4},
      {"IDevice::ObjectCollection", SlotOf(&IDevice::get_ObjectCollection), 50},
      {"IDevice::ParameterCollection", SlotOf(&IDevice::get_ParameterCollection), 51},
      {"IDeviceExtData::ReadExtData", SlotOf(&IDeviceExtData::ReadExtData), 3},
      {"IDeviceExtData::WriteExtData", SlotOf(&IDeviceExtData::WriteExtData), 4},
      {"IParameterCollection::Count", SlotOf(&IParameterCollection::get_Count), 21},
      {"IParameterCollection::Item", SlotOf(&IParameterCollection::Item), 26},
      {"IObjectCollection::Count", SlotOf(&IObjectCollection::get_Count), 21},
      {"IObjectCollection::Item", SlotOf(&IObjectCollection::Item), 26},
      {"IParameterItem::get_Text", SlotOf(&IParameterItem::get_Text), 22},
      {"IParameterItem::put_Text", SlotOf(&IParameterItem::put_Text), 23},
      {"IParameterItem::get_Value", SlotOf(&IParameterItem::get_Value), 37},
      {"IParameterItem::put_Value", SlotOf(&IParameterItem::put_Value), 38},
      {"IObjectItem::get_Text", SlotOf(&IObjectItem::get_Text), 22},
      {"IObjectItem::put_Text", SlotOf(&IObjectItem::put_Text), 23},
      {"IObjectItem::get_Value", SlotOf(&IObjectItem::get_Value), 36},
      {"IObjectItem::get_Priority", SlotOf(&IObjectItem::get_Priority), 38},
      {"IObjectItem::get_WriteFlag", SlotOf(&IObjectItem::get_WriteFlag), 40},
      {"IObjectItem::put_WriteFlag", SlotOf(&IObjectItem::put_WriteFlag), 41},
      {"IObjectItem::get_ReadFlag", SlotOf(&IObjectItem::get_ReadFlag), 42},
      {"IObjectItem::put_ReadFlag", SlotOf(&IObjectItem::put_ReadFlag), 43},
      {"IObjectItem::get_TransmitFlag", SlotOf(&IObjectItem::get_TransmitFlag), 44},
      {"IObjectItem::put_TransmitFlag", SlotOf(&IObjectItem::put_TransmitFlag), 45},
      {"IObjectItem::put_UpdateFlag", SlotOf(&IObjectItem::put_UpdateFlag), 47},
      {"IObjectItem::get_CommunicationFlag", SlotOf(&IObjectItem::get_CommunicationFlag), 48},
      {"IObjectItem::put_CommunicationFlag", SlotOf(&IObjectItem::put_CommunicationFlag), 49},
      {"IObjectItem::get_SubObject", SlotOf(&IObjectItem::get_SubObject), 52},
      {"IObjectItem::get_Number", SlotOf(&IObjectItem::get_Number), 58},
      {"DeviceConnection::Open", SlotOf(&DeviceConnection::Open), 3},
      {"DeviceConnection::Close", SlotOf(&DeviceConnection::Close), 4},
      {"DeviceConnection::Write", SlotOf(&DeviceConnection::Write), 8},
      {"DeviceConnection::Read", SlotOf(&DeviceConnection::Read), 10},
      {"DeviceConnection::Query", SlotOf(&DeviceConnection::Query), 21},
      {"HostTrace::Write", SlotOf(&HostTrace::Write), 3},
      {"HostTrace::Enabled", SlotOf(&HostTrace::Enabled), 4},
      {"TraceNaming::SetName", SlotOf(&TraceNaming::SetName), 10},
  };
  // EXPECT rather than ASSERT, so one run lists every method that has moved, each by its name.
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

// The identifiers the host knows its interfaces by, in the host's registry form.
TEST(HostInterfaceIds, AreTheHostsOwn) {
  // Class and interface identifiers share one GUID type, which lets CLSID_HostTrace stand in the
  // same table.
  const std::pair<IID, const char*> cases[] = {
      {IID_DeviceUi, "{9E81CEC9-B33D-4E4D-B035-B1A26112A53C}"},
      {IID_IDevice, "{571421A3-3015-11D5-B40D-00104B091E6B}"},
      {IID_IDeviceExtData, "{04DDED34-8EB1-4FF0-B04F-DFE81A842B7E}"},
      {IID_DeviceConnection, "{C6C0A3CD-6520-4F5B-AF59-CCE3A5DA61A3}"},
      {CLSID_HostTrace, "{7525BFB6-F4C1-11D3-B29A-00104B091E6B}"},
      {IID_HostTrace, "{C95E37E8-F4E3-11D3-B29A-00104B091E6B}"},
      {IID_TraceNaming, "{7525BFB5-F4C1-11D3-B29A-00104B091E6B}"},
  };
  // Compared as text, so a failure prints both identifiers in readable form.
  for (const auto& [iid, text] : cases) EXPECT_EQ(platform::com::FormatGuid(iid), text);
  EXPECT_STREQ(kAppProcMessage, "ETS3:GETAPPPROC");
  // The characters of the string count, not the constant's name: the name says Live, the text says
  // Life.
  EXPECT_STREQ(kLiveConnectionRequest, "GetLifeDeviceConnection");
}

}  // namespace
