// The plugin's channel server on the real stack: the dispatcher, the live device bridge, the
// project storage and the projection, etshost's COM objects over a project file, and the
// simulated gateway of a small line, all on one FakeClock. The input is a sequence of messages
// (any type, any size from 0 to past the 65006-byte buffer) and runs of idle polls between them.
// Every answer the server writes must have one of the four sizes the tool reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "PrivateFolder.h"
#include "common/pipe/PipeMessage.h"
#include "host/HostObjects.h"
#include "host/Project.h"
#include "platform/clock/Clock.h"
#include "platform/win/Win.h"
#include "plugin/ets/ComEtsDevice.h"
#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/pipe/PipeServer.h"
#include "plugin/pipe/PluginServices.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"

namespace {

// One message per read, cut at the reader's buffer as a sequenced-packet socket cuts it.
class FuzzChannel final : public platform::ServerChannel {
 public:
  void deliver(const uint8_t* msg, std::size_t size) {
    inbox_.assign(msg, msg + size);
    pending_ = true;
  }
  bool tryConnect() override { return true; }
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override {
    if (!pending_) return 0;
    pending_ = false;
    const std::size_t n = inbox_.size() < cap ? inbox_.size() : cap;
    if (n) std::memcpy(buf, inbox_.data(), n);
    return static_cast<ssize_t>(n);
  }
  bool write(const uint8_t*, std::size_t size) override {
    if (size != piping::kDaliAnswerSize && size != piping::kShortSize &&
        size != piping::kBlockAnswerSize && size != piping::kBulkSize) {
      std::fprintf(stderr, "answer of %zu bytes\n", size);
      std::abort();
    }
    ++answers;
    return true;
  }
  bool clientGone() const override { return false; }
  std::size_t answers = 0;

 private:
  std::vector<uint8_t> inbox_;
  bool pending_ = false;
};

class FakeClockGateway final : public host::GatewayLink {
 public:
  FakeClockGateway(platform::Clock& clock, const sim::LineDescription& line)
      : gateway_(clock, line) {}
  host::LinkResult write(uint32_t address, const uint8_t* bytes, std::size_t n) override {
    return address <= 0xFFFF && gateway_.write(static_cast<uint16_t>(address), bytes, n)
               ? host::LinkResult::Ok
               : host::LinkResult::Refused;
  }
  host::LinkResult read(uint32_t address, uint8_t* bytes, std::size_t n) override {
    return address <= 0xFFFF && gateway_.read(static_cast<uint16_t>(address), bytes, n)
               ? host::LinkResult::Ok
               : host::LinkResult::Refused;
  }

 private:
  sim::Gateway gateway_;
};

constexpr const char* kLine = R"({"gateway": {"latencyMs": 160},
  "gear": [{"randomAddress": "0x05A311", "shortAddress": 0, "groups": [0]},
           {"randomAddress": "0x4400F1", "shortAddress": 4, "deviceType": 1},
           {"randomAddress": "0x2B0001", "shortAddress": null}]})";

// Finish ends the run: the rest of the input is not read, as no tool writes after it.
class EndOfRun final : public plugin::DialogControl {
 public:
  void StopTimer() override {}
  void EndDialog(int) override { ended = true; }
  bool ended = false;
};

// The project is made once (as `etshost new` makes it) in the process's own folder; each input
// runs inside a transaction that is rolled back, so every input starts from the same file.
std::shared_ptr<host::Project>& SharedProject() {
  static const fuzz::PrivateFolder folder;  // made first, so it goes after the project
  static std::shared_ptr<host::Project> project = [] {
    platform::win::SetMessageBoxPresenter([](platform::win::HWND, const char*, const char*,
                                             platform::win::UINT) { return platform::win::IDOK; });
    std::string error;
    std::shared_ptr<host::Project> p =
        host::Project::Create(folder.path() + "/project.osmer", "1.1.1", &error);
    if (!p) {
      std::fprintf(stderr, "no project: %s\n", error.c_str());
      std::abort();
    }
    return p;
  }();
  return project;
}

// Input layout, record by record: a byte k; k >= 0xF0 stands for (k - 0xEF) * 8 idle polls;
// otherwise two bytes of size (little-endian; the top bit doubles it past the buffer) and the
// message's bytes (k is byte 0), the rest of the message repeating what the input left.
std::size_t MessageSize(uint8_t lo, uint8_t hi) {
  const std::size_t raw = static_cast<std::size_t>(lo) | (static_cast<std::size_t>(hi & 0x7F) << 8);
  // 0..32767, or 32768 + 2 * raw: up to past 65006 bytes.
  return (hi & 0x80) ? 32768 + 2 * raw : raw;
}

// What this process sent the server, told when it ends (a long run reports its reach).
struct Reach {
  std::size_t messages = 0, idlePolls = 0, answers = 0;
  ~Reach() {
    std::fprintf(stderr, "channel server: %zu messages, %zu idle polls, %zu answers\n", messages,
                 idlePolls, answers);
  }
};
Reach reach;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace platform::win;
  auto& project = SharedProject();
  if (!project->begin()) std::abort();
  const int64_t deviceId = project->firstDevice()->id;

  platform::FakeClock clock;
  sim::LoadResult line = sim::ParseLine(kLine, "fuzz");
  auto link = std::make_shared<FakeClockGateway>(clock, line.line);
  DeviceConnection* connection = host::NewDeviceConnection(link);
  HWND hostWindow = host::CreateHostWindow(connection);
  connection->Release();
  HWND dialog = CreateWindow(WS_CHILD, hostWindow, nullptr);
  IUnknown* device = host::NewDevice(project, deviceId);
  IDeviceExtData* extData = nullptr;
  device->QueryInterface(IID_IDeviceExtData, reinterpret_cast<void**>(&extData));

  {
    static std::unique_ptr<plugin::BlockStore> loaded;
    auto store = std::make_unique<plugin::BlockStore>();
    plugin::LiveDeviceBridge bridge(
        clock, [device] { return device; }, [dialog] { return dialog; });
    plugin::ComEtsDevice ets([device] { return device; }, [extData] { return extData; }, nullptr);
    plugin::ComProjectStorage storage(ets, clock, *store);
    EndOfRun dialog;
    FuzzChannel channel;
    plugin::PipeServer server(channel, clock, *store,
                              plugin::PluginServices(bridge, storage, dialog));
    // The dialog's start loads the sixteen blocks; they are the same for every input, so they
    // are loaded once and copied.
    if (!loaded) {
      storage.LoadAllBlocks();
      loaded = std::make_unique<plugin::BlockStore>(*store);
    } else {
      *store = *loaded;
    }

    std::vector<uint8_t> message;
    std::size_t at = 0;
    while (at < size && !dialog.ended) {
      const uint8_t k = data[at++];
      if (k >= 0xF0) {
        for (int i = 0; i < (k - 0xEF) * 8; ++i) server.Poll();
        reach.idlePolls += static_cast<std::size_t>(k - 0xEF) * 8;
        continue;
      }
      const std::size_t n = MessageSize(at < size ? data[at] : 0, at + 1 < size ? data[at + 1] : 0);
      at += 2;
      message.assign(n, 0);
      if (n) message[0] = k;
      const std::size_t avail = at < size ? size - at : 0;
      const std::size_t take = n > 1 ? (avail < n - 1 ? avail : n - 1) : 0;
      if (take) std::memcpy(message.data() + 1, data + at, take);
      for (std::size_t i = 1 + take; take && i < n; ++i) message[i] = message[1 + (i - 1) % take];
      at += take;
      channel.deliver(message.data(), message.size());
      server.Poll();
      ++reach.messages;
    }
    reach.answers += channel.answers;
    bridge.CloseIfConnected();
    ets.ReleaseItem();
  }
  if (extData) extData->Release();
  device->Release();
  DestroyWindow(dialog);
  DestroyWindow(hostWindow);
  project->rollback();
  return 0;
}
