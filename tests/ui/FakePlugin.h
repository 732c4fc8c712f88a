#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineDescription.h"

namespace uitest {

// A stand-in for the plugin at the server end of an in-memory channel: answers ConnectDevice and
// ProgLed with a chosen result (or not at all), serves BlockRead from the blocks last written,
// takes BlockWrite and records the type of every message it receives, and after a second without
// a message sends a KeepAlive on every poll, as the plugin does. serve() is one poll of the plugin
// (the tests' run loop calls it every 10 ms of the clock); poll() moves the clock by the 10 ms
// first. With a line (`useLine`), DaliFrame goes through the frame window of a simulated gateway,
// as the plugin relays it (the gateway's latency passes inside the poll); without one it gets no
// answer.
class FakePlugin {
 public:
  FakePlugin(platform::InMemoryChannelPair& pair, platform::FakeClock& clock)
      : pair_(pair), clock_(clock) {
    pair_.setPumpLimit(20);
    pair_.setPump([this] { poll(); });
  }

  std::optional<uint8_t> connectResult = 0;  // nullopt: ConnectDevice gets no answer
  // The plugin is held this long inside ConnectDevice (the host waits for a gateway that is
  // gone): it takes no message and sends no KeepAlive meanwhile, then answers.
  int64_t connectHoldMs = 0;
  std::optional<uint8_t> progLedResult = 0;         // nullopt: ProgLed gets no answer
  std::vector<uint8_t> received;                    // byte 0 of every message, in order
  std::map<uint16_t, std::vector<uint8_t>> blocks;  // block id -> 2048 characters
  std::vector<uint8_t> lastProgLed;

  // A simulated gateway with this line behind the plugin, on the plugin's clock.
  void useLine(const sim::LineDescription& line) {
    gateway = std::make_unique<sim::Gateway>(clock_, line);
  }
  std::unique_ptr<sim::Gateway> gateway;

  int count(piping::PipeMessageType t) const {
    int n = 0;
    for (uint8_t b : received) n += b == static_cast<uint8_t>(t);
    return n;
  }

  // Takes every message the tool has written and not yet had read by the plugin.
  void drain() {
    while (pair_.pendingToServer() > 0) poll();
  }

  // One 10 ms tick of the plugin's timer.
  void poll() {
    clock_.advance(10);
    serve();
  }
  // The plugin's poll at the present time: one message taken and answered.
  void serve() {
    if (heldUntilMs_) {
      if (clock_.nowMs() < *heldUntilMs_) return;
      heldUntilMs_.reset();
      if (connectResult) answerWithResult(heldConnect_, *connectResult);
      return;
    }
    std::vector<uint8_t> buf(piping::kBulkSize);
    const ssize_t n = pair_.server().tryRead(buf.data(), buf.size());
    if (n <= 0) {
      if (idlePolls_++ > 100) {
        std::array<uint8_t, piping::kShortSize> k{};
        k[0] = static_cast<uint8_t>(piping::PipeMessageType::KeepAlive);
        pair_.server().write(k.data(), k.size());
      }
      return;
    }
    idlePolls_ = 0;
    buf.resize(static_cast<std::size_t>(n));
    received.push_back(buf[0]);
    using T = piping::PipeMessageType;
    switch (static_cast<T>(buf[0])) {
      case T::ConnectDevice:
        if (connectHoldMs > 0) {
          heldUntilMs_ = clock_.nowMs() + connectHoldMs;
          heldConnect_ = buf;
        } else if (connectResult) {
          answerWithResult(buf, *connectResult);
        }
        break;
      case T::BlockRead: {
        std::vector<uint8_t> a(piping::kBlockAnswerSize, 0);
        a[0] = 1;
        const uint16_t id = piping::GetLe16(buf.data(), piping::kIdOffset);
        if (auto it = blocks.find(id); it != blocks.end())
          std::copy(it->second.begin(), it->second.end(), a.begin() + 6);
        pair_.server().write(a.data(), a.size());
        break;
      }
      case T::BlockWrite: {
        const uint16_t id = piping::GetLe16(buf.data(), piping::kIdOffset);
        blocks[id].assign(buf.begin() + 8, buf.begin() + 8 + 2048);
        break;
      }
      case T::ProgLed:
        lastProgLed = buf;
        if (progLedResult) answerWithResult(buf, *progLedResult);
        break;
      case T::DaliFrame:
        if (gateway && buf.size() >= piping::kShortSize) {
          // Byte 0 stays 0; the gateway's window comes back in bytes 6..12.
          uint8_t* window = buf.data() + piping::kFrameOffset;
          gateway->write(sim::Gateway::kFrameWindow, window, sim::Gateway::kFrameWindowSize);
          gateway->read(sim::Gateway::kFrameWindow, window, sim::Gateway::kFrameWindowSize);
          pair_.server().write(buf.data(), piping::kDaliAnswerSize);
        }
        break;
      default:
        break;
    }
  }

 private:
  std::optional<int64_t> heldUntilMs_;
  std::vector<uint8_t> heldConnect_;
  // The request back with byte 0 = 1 and the result in byte 4, as the plugin answers ConnectDevice
  // and ProgLed.
  void answerWithResult(const std::vector<uint8_t>& request, uint8_t result) {
    std::array<uint8_t, piping::kShortSize> a{};
    std::copy_n(request.begin(), std::min<std::size_t>(request.size(), a.size()), a.begin());
    a[0] = 1;
    a[4] = result;
    pair_.server().write(a.data(), a.size());
  }

  platform::InMemoryChannelPair& pair_;
  platform::FakeClock& clock_;
  int idlePolls_ = 0;
};

}  // namespace uitest
