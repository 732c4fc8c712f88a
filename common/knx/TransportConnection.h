#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/knx/Telegram.h"
#include "common/knx/TelegramPort.h"
#include "platform/clock/Clock.h"

namespace knx {

// The transport layer's times: a numbered telegram is repeated when its acknowledgement does
// not come within ackTimeoutMs, at most `repetitions` times; an answer of the application layer
// (a memory or descriptor response) must follow its acknowledged request within
// responseTimeoutMs.
struct TransportTimes {
  int64_t ackTimeoutMs = 3000;
  int repetitions = 3;
  // Longer than ackTimeoutMs, so that one repetition of a lost answer still arrives in time.
  int64_t responseTimeoutMs = 6000;
};

// What became of one exchange.
enum class Outcome {
  Ok,
  Timeout,        // no acknowledgement after every repetition, or no answer in time
  Refused,        // not connected, the device disconnected, refused the read, or the port is gone
  ProtocolError,  // an answer that does not belong to the request
};
const char* OutcomeName(Outcome outcome);

// Every telegram that crosses the port, for a trace: sent or received, the far end, the bytes,
// and the decoded telegram (nullptr when the bytes did not decode).
using TelegramObserver = std::function<void(bool sent, IndividualAddress peer, const uint8_t* tpdu,
                                            std::size_t n, const Telegram* decoded)>;

// The client side of a connection-oriented transport connection to one device: T_Connect,
// numbered data with acknowledgement, repetition and sequence numbers, T_Disconnect; and on it
// the memory and descriptor services. Every wait is bounded by the times above, on `clock`.
// Every write goes on the bus as given: nothing is compared with what was written before.
class TransportConnection {
 public:
  TransportConnection(platform::Clock& clock, TelegramPort& port, IndividualAddress device,
                      TransportTimes times = {});

  void setObserver(TelegramObserver observer) { observer_ = std::move(observer); }
  // The connection's own events, for a trace ("the device closed the connection while idle",
  // "passed over: of an earlier connection").
  void setNoteObserver(std::function<void(const char* note)> observer) {
    noteObserver_ = std::move(observer);
  }

  // T_Connect, then a device descriptor read to learn that the device is there (the connect
  // itself has no answer). *descriptor receives the mask version when given.
  Outcome connect(uint16_t* descriptor = nullptr);
  // T_Disconnect (when connected); the connection is closed in any case.
  void disconnect();
  // A device closes a connection that has been idle for a few seconds. A connection the device
  // closed (rather than one that failed) is opened again before the next exchange, and an
  // exchange the device cut short by closing it is made once more on the new connection. What
  // the device sent while the connection was idle is taken first, so a request never goes out on
  // a connection the device has already closed; and until the device has acknowledged the first
  // telegram of a new connection, what arrives was sent before it took the connection (the
  // T_Disconnect of the idle connection, a late acknowledgement, a repeated answer) and is
  // passed over, never taken for the new connection's.
  bool connected() const { return connected_; }

  // In pieces of at most kMaxDataBytes, each acknowledged before the next.
  Outcome writeMemory(uint16_t address, const uint8_t* bytes, std::size_t n);
  // On anything but Ok a read of up to kMaxDataBytes (the gateway's window is one piece)
  // leaves `bytes` as they were; a longer one may have filled its first pieces.
  Outcome readMemory(uint16_t address, uint8_t* bytes, std::size_t n);

  IndividualAddress device() const { return device_; }
  // Numbered telegrams sent again for want of an acknowledgement, since construction.
  uint64_t repetitionsSent() const { return repeated_; }
  // Connections opened again after the device closed them.
  uint64_t reopened() const { return reopened_; }
  // Telegrams of other senders passed over, since construction.
  uint64_t foreignTelegrams() const { return foreign_; }
  // Telegrams of the device that belonged to an earlier connection (sent before it took the
  // current one) and were passed over, since construction.
  uint64_t earlierTelegrams() const { return earlier_; }

 private:
  bool sendTelegram(const Telegram& t);
  Outcome open(uint16_t* descriptor);
  // One request and, unless `answerService` is None, its answer, on a connection opened again
  // when the device had closed it.
  Outcome exchange(const Telegram& request, Service answerService, Telegram* answer);
  void droppedByDevice();
  // Sends a numbered request and waits for its acknowledgement, repeating it as the times say.
  Outcome request(Telegram t);
  // Waits for the device's numbered answer of `service`, acknowledging it.
  Outcome awaitResponse(Service service, Telegram* answer);
  // One telegram from the device within the deadline; other sources (before anything else is
  // done with them) and undecodable bytes are passed over. Returns Received, TimedOut or Closed.
  TelegramPort::Receive next(int64_t deadline, Telegram* t);
  // A numbered telegram of the device: a new one is acknowledged and kept for awaitResponse, a
  // repeated one acknowledged again and dropped, one out of sequence answered with T_Nak.
  void takeData(const Telegram& t);
  // What the device sent while the connection was idle, taken before a request goes out on it: a
  // T_Disconnect closes it, numbered data is acknowledged (it answers no request to come), late
  // acknowledgements are dropped.
  void takeIdleTelegrams();
  // Before the device has acknowledged anything on this connection: whether `t` was sent on an
  // earlier one (a T_Disconnect, an acknowledgement of another number, a T_Nak, numbered data).
  bool fromEarlierConnection(const Telegram& t) const;
  Outcome lost(Outcome why);
  void note(const char* text) const {
    if (noteObserver_) noteObserver_(text);
  }

  platform::Clock& clock_;
  TelegramPort& port_;
  IndividualAddress device_;
  TransportTimes times_;
  TelegramObserver observer_;
  std::function<void(const char*)> noteObserver_;
  bool connected_ = false;
  bool wanted_ = false;   // connected by the caller, not given up since
  bool dropped_ = false;  // the device closed the connection during the last exchange
  // The device has acknowledged a telegram of this connection: from then on what it sends
  // belongs to this connection.
  bool confirmed_ = false;
  uint8_t sendSequence_ = 0;
  uint8_t receiveSequence_ = 0;
  bool pending_ = false;  // a numbered telegram of the device not yet taken by awaitResponse
  Telegram pendingTelegram_;
  uint64_t repeated_ = 0;
  uint64_t reopened_ = 0;
  uint64_t foreign_ = 0;
  uint64_t earlier_ = 0;
};

}  // namespace knx
