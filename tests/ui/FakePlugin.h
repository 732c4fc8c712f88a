#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/pipe/PipeMessage.h"
#include "platform/channel/InMemoryChannel.h"
#include "platform/clock/Clock.h"

namespace uitest {

// A stand-in for the plugin at the server end of an in-memory channel: answers ConnectDevice with
// a chosen result (or not at all), serves BlockRead from the blocks last written, takes BlockWrite
// and records the type of every message it receives. serve() is one poll of the plugin (the
// tests' run loop calls it every 10 ms of the clock); a read that waits inside a handler pumps
// poll(), which moves the clock by the 10 ms first.
class FakePlugin {
 public:
  FakePlugin(platform::InMemoryChannelPair& pair, platform::FakeClock& clock)
      : pair_(pair), clock_(clock) {
    pair_.setPumpLimit(20);
    pair_.setPump([this] { poll(); });
  }

  std::optional<uint8_t> connectResult = 0;         // nullopt: ConnectDevice gets no answer
  std::vector<uint8_t> received;                    // byte 0 of every message, in order
  std::map<uint16_t, std::vector<uint8_t>> blocks;  // block id -> 2048 characters
  std::vector<uint8_t> lastProgLed;

  int count(piping::PipeMessageType t) const {
    int n = 0;
    for (uint8_t b : received) n += b == static_cast<uint8_t>(t);
    return n;
  }

  // Takes every message the tool has written and not yet had read by the plugin.
  void drain() {
    while (pair_.pendingToServer() > 0) poll();
  }

  // One 10 ms tick of the plugin's timer, as a read that waits inside a handler pumps it.
  void poll() {
    clock_.advance(10);
    serve();
  }
  // The plugin's poll at the present time: one message taken and answered.
  void serve() {
    std::vector<uint8_t> buf(piping::kBulkSize);
    const ssize_t n = pair_.server().tryRead(buf.data(), buf.size());
    if (n <= 0) {
      // As the plugin does: after a second without a message, a KeepAlive on every poll.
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
        if (connectResult) {
          std::array<uint8_t, piping::kShortSize> a{};
          std::copy_n(buf.begin(), std::min<std::size_t>(buf.size(), a.size()), a.begin());
          a[0] = 1;
          a[4] = *connectResult;
          pair_.server().write(a.data(), a.size());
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
        break;
      default:
        break;
    }
  }

 private:
  platform::InMemoryChannelPair& pair_;
  platform::FakeClock& clock_;
  int idlePolls_ = 0;
};

}  // namespace uitest
