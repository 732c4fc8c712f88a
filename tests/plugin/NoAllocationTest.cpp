// Nothing is allocated on the plugin's poll path: the timer message of the modal loop, the sends
// to the dialog, and the frames and LED writes of the live device bridge.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "fakes/CountingNew.h"
#include "fakes/FakeComHost.h"
#include "platform/clock/Clock.h"
#include "platform/win/Win.h"
#include "plugin/ets/LiveDeviceBridge.h"

namespace {

using namespace platform::win;

TEST(NoAllocation, ModalLoopTicksAndSendsAllocateNothing) {
  platform::FakeClock clock;
  SetMessageLoopClock(&clock);
  HWND owner = CreateWindow(0, nullptr, nullptr);
  const DialogTemplate dialog{WS_CHILD, 0, 0, 9, 9, "MS Sans Serif", 8, nullptr};
  std::array<char, 64> bigCapture{};  // more than fits into a function object's own storage
  // Every other tick arms the early wake on a descriptor that has a message waiting every
  // fourth tick, so both the early and the waited tick run.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  int ticks = 0;
  std::size_t atTick10 = 0, atTick100 = 0;
  DialogBoxIndirectParam(
      dialog, owner,
      [&, bigCapture](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
        (void)bigCapture;
        if (m == WM_INITDIALOG) SetTimer(h, 1, 10);
        if (m == WM_TIMER) {
          ++ticks;
          ShowWindow(h, SW_HIDE);
          SendMessage(h, WM_USER, 0, 0);
          char byte = 0;
          if (ticks % 4 == 1) (void)!write(fds[1], &byte, 1);
          if (ticks % 4 == 2) (void)!read(fds[0], &byte, 1);
          if (ticks % 2 == 1) WakeTimerOnReadable(h, 1, fds[0]);
          if (ticks == 10) atTick10 = fakes::AllocationCount();
          if (ticks == 100) {
            atTick100 = fakes::AllocationCount();
            EndDialog(h, 1);
          }
        }
        return 1;
      },
      0);
  EXPECT_EQ(atTick100, atTick10);
  close(fds[0]);
  close(fds[1]);
  DestroyWindow(owner);
  SetMessageLoopClock(nullptr);
}

TEST(NoAllocation, BridgeFramesAndLedAllocateNothing) {
  platform::FakeClock clock;
  fakes::FakeDevice device;
  fakes::FakeConnection connection;
  static fakes::FakeConnection* live = nullptr;
  live = &connection;
  const UINT appProc = RegisterWindowMessage("ETS3:GETAPPPROC");
  HWND host = CreateWindow(0, nullptr, [appProc](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != appProc) return 0;
    ConnectionProcedure procedure = [](IDevice*, int32_t, int32_t, int32_t, const IID*,
                                       void** out) -> HRESULT {
      live->AddRef();
      *out = static_cast<DeviceConnection*>(live);
      return S_OK;
    };
    return reinterpret_cast<LRESULT>(procedure);
  });
  plugin::LiveDeviceBridge bridge(
      clock, [&]() -> IUnknown* { return static_cast<IDevice*>(&device); }, [&] { return host; });
  ASSERT_EQ(bridge.OpenConnection(), piping::ConnectResult::Connected);
  connection.calls.reserve(1000);  // the fake's own record is not the plugin's allocation
  std::array<uint8_t, 8> frame{};
  const std::size_t before = fakes::AllocationCount();
  for (int i = 0; i < 100; ++i) {
    bridge.RelayFrame(frame.data());
    if (i % 10 == 0) bridge.WriteProgLed(0x9F);
  }
  // Only the fake connection's copies of the written bytes were allocated.
  EXPECT_EQ(fakes::AllocationCount() - before, 110u);
  DestroyWindow(host);
}

}  // namespace
