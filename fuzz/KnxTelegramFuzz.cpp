// KNX telegrams from a hostile line: the codec on any bytes (what decodes must encode back to
// the same bytes), the simulated gateway's transport server fed any telegrams from any source,
// and the client side of a transport connection whose device answers with the input's telegrams.
// All on a FakeClock, so every wait ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "common/knx/Telegram.h"
#include "common/knx/TelegramPort.h"
#include "common/knx/TransportConnection.h"
#include "platform/clock/Clock.h"
#include "sim/BusGateway.h"
#include "sim/Gateway.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The input cut into telegrams: a length byte (0..kMaxTpduBytes + 1), then that many bytes.
std::deque<Bytes> Telegrams(const uint8_t* data, std::size_t size) {
  std::deque<Bytes> out;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = data[at++] % (knx::kMaxTpduBytes + 2);
    const std::size_t take = n < size - at ? n : size - at;
    out.emplace_back(data + at, data + at + take);
    at += take;
  }
  return out;
}

class DiscardingPort final : public knx::TelegramPort {
 public:
  bool send(knx::IndividualAddress, const uint8_t* tpdu, std::size_t n) override {
    uint8_t copy[knx::kMaxTpduBytes];
    if (n > sizeof copy) std::abort();  // nobody sends more than a standard frame holds
    std::memcpy(copy, tpdu, n);
    return true;
  }
  Receive receive(int64_t, knx::IndividualAddress*, uint8_t*, std::size_t*) override {
    return Receive::TimedOut;
  }
};

// A device that answers every wait with the next of the input's telegrams.
class ScriptedDevicePort final : public knx::TelegramPort {
 public:
  ScriptedDevicePort(platform::FakeClock& clock, std::deque<Bytes> script)
      : clock_(clock), script_(std::move(script)) {}
  bool send(knx::IndividualAddress, const uint8_t*, std::size_t n) override {
    return n <= knx::kMaxTpduBytes;
  }
  Receive receive(int64_t timeoutMs, knx::IndividualAddress* source, uint8_t* tpdu,
                  std::size_t* n) override {
    if (script_.empty()) {
      clock_.advance(timeoutMs);
      return Receive::TimedOut;
    }
    const Bytes next = script_.front();
    script_.pop_front();
    const std::size_t length = next.size() < *n ? next.size() : *n;
    if (length) std::memcpy(tpdu, next.data(), length);
    *n = length;
    *source = next.size() % 5 == 0 ? 0x1102 : 0x1101;  // now and then another device
    clock_.advance(1);
    return Receive::Telegram;
  }

 private:
  platform::FakeClock& clock_;
  std::deque<Bytes> script_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The codec.
  knx::Telegram t;
  if (knx::Decode(data, size, &t) == knx::DecodeError::None) {
    uint8_t back[knx::kMaxTpduBytes];
    const std::size_t n = knx::Encode(t, back, sizeof back);
    if (n != size || std::memcmp(back, data, size) != 0) std::abort();
    (void)knx::Describe(t);
  }
  const std::deque<Bytes> telegrams = Telegrams(data, size);

  // The gateway's transport server, telegrams from two sources, time passing between them.
  {
    platform::FakeClock clock;
    sim::LineDescription line;
    line.gateway.latencyMs = 0;
    sim::Gateway gateway(clock, line);
    DiscardingPort port;
    sim::BusGateway device(clock, gateway, port);
    for (const Bytes& b : telegrams) {
      const knx::IndividualAddress from = b.size() % 3 == 0 ? 0x1105 : 0x1102;
      device.receive(from, b.data(), b.size());
      clock.advance(b.empty() ? 4000 : 100);
      device.tick();
    }
  }

  // The client against a device that answers with the input.
  {
    platform::FakeClock clock;
    ScriptedDevicePort port(clock, telegrams);
    knx::TransportConnection client(clock, port, 0x1101, {3000, 3, 6000});
    const uint8_t frame[8] = {0, 255, 0xFF, 0xFE, 170, 11, 153, 0};
    uint8_t window[8] = {};
    for (int round = 0; round < 3; ++round) {
      if (client.connect() != knx::Outcome::Ok) continue;
      client.writeMemory(0xF123, frame, sizeof frame);
      client.readMemory(0xF123, window, sizeof window);
      client.disconnect();
    }
  }
  return 0;
}
