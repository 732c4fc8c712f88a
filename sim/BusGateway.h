#pragma once

#include <cstddef>
#include <cstdint>

#include "common/knx/Telegram.h"
#include "common/knx/TelegramPort.h"
#include "common/knx/TransportConnection.h"
#include "platform/clock/Clock.h"
#include "sim/Gateway.h"

namespace sim {

// The simulated gateway as a device on a KNX bus: the server side of a transport connection
// (one partner at a time), answering memory writes and reads with the gateway's window and
// programming-mode byte and a device descriptor read with its mask version. Every memory write
// is carried out, also when its bytes equal the last ones (a send-twice command depends on it);
// a repeated telegram (same sequence number, the acknowledgement was lost) is acknowledged again
// but carried out once. Nothing blocks: `receive` handles one telegram, `tick` the times
// (repetition of an unacknowledged answer, the connection's idle time-out).
// An answer not acknowledged within ackTimeoutMs is repeated `repetitions` times, then the
// connection is closed.
class BusGateway {
 public:
  // The mask version a device descriptor read answers.
  static constexpr uint16_t kMaskVersion = 0x0705;
  // A connection without a telegram to or from its partner for this long is closed, as a device
  // does.
  static constexpr int64_t kConnectionTimeoutMs = 6000;

  struct Counts {
    uint64_t connects = 0;
    uint64_t memoryWrites = 0;  // carried out
    uint64_t memoryReads = 0;
    uint64_t programmingModeWrites = 0;
    uint64_t repeatsIgnored = 0;  // repeated requests acknowledged, not carried out again
    uint64_t refused = 0;         // telegrams of a device that is not the partner
    uint64_t malformed = 0;
  };

  BusGateway(platform::Clock& clock, Gateway& gateway, knx::TelegramPort& port,
             knx::TransportTimes times = {});

  void setObserver(knx::TelegramObserver observer) { observer_ = std::move(observer); }

  void receive(knx::IndividualAddress source, const uint8_t* tpdu, std::size_t n);
  void tick();
  // The clock time at which `tick` has something to do; INT64_MAX when nothing waits.
  int64_t nextDeadline() const;

  bool connected() const { return connected_; }
  knx::IndividualAddress partner() const { return partner_; }
  const Counts& counts() const { return counts_; }

 private:
  void send(knx::IndividualAddress to, const knx::Telegram& t);
  void carryOut(const knx::Telegram& request);
  void answer(const knx::Telegram& response);
  void close();

  platform::Clock& clock_;
  Gateway& gateway_;
  knx::TelegramPort& port_;
  knx::TransportTimes times_;
  knx::TelegramObserver observer_;
  bool connected_ = false;
  knx::IndividualAddress partner_ = 0;
  uint8_t receiveSequence_ = 0;
  uint8_t sendSequence_ = 0;
  int64_t lastActiveMs_ = 0;  // the last telegram to or from the partner
  // The answer waiting for its acknowledgement.
  bool awaitingAck_ = false;
  knx::Telegram unacknowledged_;
  int64_t ackDeadlineMs_ = 0;
  int repetitionsLeft_ = 0;
  Counts counts_;
};

}  // namespace sim
