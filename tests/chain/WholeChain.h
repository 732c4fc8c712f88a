#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeComHost.h"
#include "fakes/FakeForm.h"
#include "fakes/RecordingPluginServices.h"
#include "fakes/RunLoop.h"
#include "fakes/ScriptedView.h"
#include "host/HostObjects.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "platform/win/Win.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/pipe/PipeServer.h"
#include "sim/Gateway.h"
#include "sim/LineDescription.h"
#include "tool/commissioning/Commissioning.h"
#include "tool/core/Session.h"
#include "tool/link/PipeClient.h"
#include "tool/operations/Operations.h"
#include "tool/ui/MainLogic.h"

namespace chain {

// The simulated gateway behind the host's live device connection, on the chain's clock: each
// window round trip costs the line's latency of that clock's time.
class ClockedGatewayLink final : public host::GatewayLink {
 public:
  // A stopped gateway answers nothing: the connection gives up after the time a KNX transport
  // connection waits for its acknowledgement (3 s, three repetitions).
  static constexpr int64_t kStoppedTimeoutMs = 12000;

  ClockedGatewayLink(platform::Clock& clock, const sim::LineDescription& line)
      : gateway(clock, line), clock_(clock) {}
  host::LinkResult open() override { return stopped ? timeout() : host::LinkResult::Ok; }
  // Memory the gateway does not have is refused, as by the simulated link of etshost.
  host::LinkResult write(uint32_t address, const uint8_t* bytes, std::size_t n) override {
    if (stopped) return timeout();
    return address <= 0xFFFF && gateway.write(static_cast<uint16_t>(address), bytes, n)
               ? host::LinkResult::Ok
               : host::LinkResult::Refused;
  }
  // After a write that timed out the connection is down: the read fails at once.
  host::LinkResult read(uint32_t address, uint8_t* bytes, std::size_t n) override {
    if (stopped) return host::LinkResult::Timeout;
    return address <= 0xFFFF && gateway.read(static_cast<uint16_t>(address), bytes, n)
               ? host::LinkResult::Ok
               : host::LinkResult::Refused;
  }
  sim::Gateway gateway;
  // The gateway switched off or cut from the bus in the middle of the run.
  bool stopped = false;

 private:
  host::LinkResult timeout() {
    clock_.sleepMs(kStoppedTimeoutMs);
    return host::LinkResult::Timeout;
  }
  platform::Clock& clock_;
};

// The whole chain on one thread and one FakeClock:
//
//   tool core (Session, the window's handlers, commissioning, device operations)
//     over the strict fake form and a scripted view
//   -> the session's PipeClient on an in-memory channel
//   -> the plugin's real PipeServer, polled every 10 ms of the clock
//   -> the real live device bridge, which asks the host window for the connection
//   -> the host's live device connection
//   -> the simulated gateway and its DALI line.
//
// Project storage is a recording stand-in (block and parameter messages are answered, not
// stored). Every timing rule runs on the clock: the gateway's latency, the 150 ms rule, the
// retries, the timers of the window. The window's event loop is a fakes::RunLoop: a click runs
// its sequence to its end before click() returns, and hooks (view.onProcessEvents) act between
// two events, as a user's click during an operation does. `Chain` is the chain itself (benchmarks
// use it); `WholeChain` is the test fixture over it.
class Chain {
 public:
  static constexpr int64_t kPollMs = 10;

  // A line of the given gear (short addresses, device types ...) with the gateway's default
  // latency of 160 ms.
  static sim::LineDescription Line(std::vector<sim::GearConfig> gear) {
    sim::LineDescription line;
    line.gear = std::move(gear);
    return line;
  }
  static sim::GearConfig Gear(uint8_t shortAddress, uint8_t deviceType = 0) {
    sim::GearConfig g;
    g.shortAddress = shortAddress;
    g.deviceType = deviceType;
    return g;
  }

 public:
  explicit Chain(const sim::LineDescription& line = Line({Gear(0), Gear(1), Gear(5, 1)}))
      : link_(std::make_shared<ClockedGatewayLink>(clock, line)) {
    connection_ = host::NewDeviceConnection(link_);
    hostWindow_ = host::CreateHostWindow(connection_);
    dialogWindow_ = platform::win::CreateWindow(platform::win::WS_CHILD, hostWindow_, nullptr);
    loop.onEvents = [this] { view.processEvents(); };
    form.events = &session.events();
    form.onClose = [this] { logic.close.formClose(); };
    tool::commissioning::Wire(session);
    tool::operations::Wire(session);
    logic.start.construct();
    logic.start.formCreate(true);
    logic.start.formActivate();
    // The window's start as the user sees it: one second after the first activation the project
    // load has read the stand-in's empty blocks (an empty table).
    elapse(1000);
  }
  virtual ~Chain() {
    logic.close.endRun();
    platform::win::DestroyWindow(dialogWindow_);
    platform::win::DestroyWindow(hostWindow_);
    if (connection_ != nullptr) connection_->Release();
  }

  // Lets ms pass as the window's event loop and the plugin's dialog timer would: the plugin
  // polls every 10 ms, the window's timers tick and the runner resumes its sequence when they
  // are due; a sequence still running then runs to its end.
  void elapse(int64_t ms) { loop.elapse(ms); }
  // Runs until no sequence holds the line.
  bool settle() { return loop.settle(); }

  // A click on a control, as the user gives it (a disabled control takes none, and while a
  // sequence holds the line only "Cancel Operation" and the log act); the sequence it starts runs
  // to its end.
  void click(tool::core::Control control) {
    if (form.acts(control)) session.events().click(control);
    // A click given meanwhile (from a hook of the loop) is only the click.
    if (!loop.running()) settle();
  }

  // DALI_Plug, then Timer3's connect 100 ms later. True when the tool is online.
  bool connect() {
    click(ctl::Connect);
    elapse(110);
    return session.state.FlagOnline;
  }

  sim::Gateway& gateway() { return link_->gateway; }
  // Stops (or restarts) the gateway behind the live connection.
  void stopGateway(bool stopped = true) { link_->stopped = stopped; }

  // Declared first: everything below runs on it.
  platform::FakeClock clock{10000};
  platform::InMemoryChannelPair pair;

  // The plugin side.
  std::unique_ptr<plugin::BlockStore> store = std::make_unique<plugin::BlockStore>();
  fakes::RecordingPluginServices storage;
  fakes::FakeDevice device;

 private:
  std::shared_ptr<ClockedGatewayLink> link_;
  DeviceConnection* connection_ = nullptr;
  platform::win::HWND hostWindow_ = nullptr;
  platform::win::HWND dialogWindow_ = nullptr;

 public:
  plugin::LiveDeviceBridge bridge{clock, [this] { return static_cast<IDevice*>(&device); },
                                  [this] { return dialogWindow_; }};
  // The device link is the real bridge; storage and dialog are the recording stand-in.
  plugin::PipeServer server{pair.server(), clock, *store, {bridge, storage, storage}};

  // The tool side.
  fakes::FakeForm form;
  fakes::ScriptedView view;
  tool::core::Session session{pair.client(), clock, form, view};
  tool::PipeClient& pipe = session.pipe();
  tool::ui::MainLogic logic{session};
  // The window's event loop with the plugin's dialog timer.
  fakes::RunLoop loop{clock, session, [this] { server.Poll(); }};
};

class WholeChain : public ::testing::Test, public Chain {};

}  // namespace chain
