#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/knx/Telegram.h"
#include "common/knx/TelegramPort.h"
#include "platform/clock/Clock.h"
#include "sim/BusGateway.h"

namespace fakes {

// A KNX line between one client and one device on a single thread and the FakeClock: what the
// client sends reaches the device at once (the device may spend clock time on it); what the
// device sends waits for the client's next receive. While the client waits, time runs up to the
// device's next deadline and its tick runs, so repetitions and time-outs happen exactly on the
// clock. `filter` sees every telegram (to the device or not) and may change it or drop it.
// With `latencyMs` every telegram is that long on its way, in either direction, as over a real
// bus and its daemon: what one side sent while the other's crossed it arrives afterwards.
// `runFor` lets time pass while the client does nothing (an installer's pause): the device
// still takes what reaches it and runs its times.
class FakeKnxBus {
 public:
  using Bytes = std::vector<uint8_t>;
  struct Line {
    bool toDevice;
    Bytes bytes;
    int64_t atMs;
  };

  FakeKnxBus(platform::FakeClock& clock, knx::IndividualAddress client,
             knx::IndividualAddress device)
      : clock_(clock),
        client_(*this),
        device_(*this),
        clientAddress_(client),
        deviceAddress_(device) {}

  knx::TelegramPort& clientPort() { return client_; }
  knx::TelegramPort& devicePort() { return device_; }
  void attach(sim::BusGateway* gateway) { gateway_ = gateway; }

  std::function<bool(bool toDevice, Bytes& bytes)> filter;  // false drops the telegram
  bool closed = false;                                      // the daemon went away
  std::vector<Line> line;                                   // every telegram that was sent
  int64_t latencyMs = 0;                                    // each telegram's time on its way

  // A telegram of the device that reaches the client `afterMs` from now (one the device sent
  // earlier, still on its way).
  void toClientAfter(const knx::Telegram& t, int64_t afterMs) {
    uint8_t bytes[knx::kMaxTpduBytes];
    const std::size_t n = knx::Encode(t, bytes, sizeof bytes);
    client_.inbox_.push_back({clock_.nowMs() + afterMs, Bytes(bytes, bytes + n)});
  }

  // Time passes without the client reading: telegrams reach the device when they arrive and its
  // times run; what the device sends waits for the client.
  void runFor(int64_t ms) {
    const int64_t until = clock_.nowMs() + (ms > 0 ? ms : 0);
    for (;;) {
      deliverToDevice();
      const int64_t next = std::min(nextToDevice(), deviceDeadline());
      if (next > until) break;
      clock_.advanceTo(next);
      deliverToDevice();
      if (gateway_ && gateway_->nextDeadline() <= clock_.nowMs()) gateway_->tick();
    }
    clock_.advanceTo(until);
  }

  // The telegrams of one direction, decoded, for assertions.
  std::vector<std::string> described(bool toDevice) const {
    std::vector<std::string> out;
    for (const Line& l : line) {
      if (l.toDevice != toDevice) continue;
      knx::Telegram t;
      out.push_back(knx::Decode(l.bytes.data(), l.bytes.size(), &t) == knx::DecodeError::None
                        ? knx::Describe(t)
                        : "?");
    }
    return out;
  }
  std::vector<int64_t> timesOf(bool toDevice, const std::string& description) const {
    std::vector<int64_t> out;
    for (const Line& l : line) {
      knx::Telegram t;
      if (l.toDevice == toDevice &&
          knx::Decode(l.bytes.data(), l.bytes.size(), &t) == knx::DecodeError::None &&
          knx::Describe(t) == description)
        out.push_back(l.atMs);
    }
    return out;
  }

 private:
  struct InFlight {
    int64_t dueMs;
    Bytes bytes;
  };
  int64_t nextToDevice() const { return toDevice_.empty() ? INT64_MAX : toDevice_.front().dueMs; }
  int64_t deviceDeadline() const { return gateway_ ? gateway_->nextDeadline() : INT64_MAX; }
  // Hands the device, in order, every telegram that has arrived by now (the device may spend
  // clock time on one, so later ones can arrive meanwhile).
  void deliverToDevice() {
    while (gateway_ && !toDevice_.empty() && toDevice_.front().dueMs <= clock_.nowMs()) {
      const Bytes bytes = std::move(toDevice_.front().bytes);
      toDevice_.pop_front();
      gateway_->receive(clientAddress_, bytes.data(), bytes.size());
    }
  }

  class ClientPort final : public knx::TelegramPort {
   public:
    explicit ClientPort(FakeKnxBus& bus) : bus_(bus) {}
    bool send(knx::IndividualAddress destination, const uint8_t* tpdu, std::size_t n) override {
      if (bus_.closed) return false;
      Bytes bytes(tpdu, tpdu + n);
      bus_.line.push_back({true, bytes, bus_.clock_.nowMs()});
      if (bus_.filter && !bus_.filter(true, bytes)) return true;
      if (destination != bus_.deviceAddress_ || !bus_.gateway_) return true;
      if (bus_.latencyMs > 0) {
        bus_.toDevice_.push_back({bus_.clock_.nowMs() + bus_.latencyMs, std::move(bytes)});
      } else {
        bus_.gateway_->receive(bus_.clientAddress_, bytes.data(), bytes.size());
      }
      return true;
    }
    Receive receive(int64_t timeoutMs, knx::IndividualAddress* source, uint8_t* tpdu,
                    std::size_t* n) override {
      const int64_t deadline = bus_.clock_.nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
      for (;;) {
        if (bus_.closed) return Receive::Closed;
        bus_.deliverToDevice();
        if (!inbox_.empty() && inbox_.front().dueMs <= bus_.clock_.nowMs()) {
          const Bytes bytes = std::move(inbox_.front().bytes);
          inbox_.pop_front();
          const std::size_t length = bytes.size() < *n ? bytes.size() : *n;
          std::copy(bytes.begin(), bytes.begin() + static_cast<long>(length), tpdu);
          *n = length;
          *source = bus_.deviceAddress_;
          return Receive::Telegram;
        }
        const int64_t arrival = inbox_.empty() ? INT64_MAX : inbox_.front().dueMs;
        const int64_t due = std::min({bus_.deviceDeadline(), bus_.nextToDevice(), arrival});
        if (due > deadline) {
          bus_.clock_.advanceTo(deadline);
          return Receive::TimedOut;
        }
        bus_.clock_.advanceTo(due);
        bus_.deliverToDevice();
        if (bus_.gateway_ && bus_.gateway_->nextDeadline() <= bus_.clock_.nowMs())
          bus_.gateway_->tick();
      }
    }
    std::deque<InFlight> inbox_;

   private:
    FakeKnxBus& bus_;
  };
  class DevicePort final : public knx::TelegramPort {
   public:
    explicit DevicePort(FakeKnxBus& bus) : bus_(bus) {}
    bool send(knx::IndividualAddress destination, const uint8_t* tpdu, std::size_t n) override {
      if (bus_.closed) return false;
      Bytes bytes(tpdu, tpdu + n);
      bus_.line.push_back({false, bytes, bus_.clock_.nowMs()});
      if (bus_.filter && !bus_.filter(false, bytes)) return true;
      if (destination == bus_.clientAddress_)
        bus_.client_.inbox_.push_back({bus_.clock_.nowMs() + bus_.latencyMs, std::move(bytes)});
      return true;
    }
    Receive receive(int64_t, knx::IndividualAddress*, uint8_t*, std::size_t*) override {
      return Receive::TimedOut;  // the bus hands telegrams to the device directly
    }

   private:
    FakeKnxBus& bus_;
  };

  platform::FakeClock& clock_;
  ClientPort client_;
  DevicePort device_;
  knx::IndividualAddress clientAddress_;
  knx::IndividualAddress deviceAddress_;
  sim::BusGateway* gateway_ = nullptr;
  std::deque<InFlight> toDevice_;
};

}  // namespace fakes
