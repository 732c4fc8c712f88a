#include "common/knx/TransportConnection.h"

#include <cstring>

namespace knx {

namespace {

uint8_t NextSequence(uint8_t s) {
  return static_cast<uint8_t>((s + 1) & kSequenceMask);
}
uint8_t PreviousSequence(uint8_t s) {
  return static_cast<uint8_t>((s + kSequenceMask) & kSequenceMask);
}

// The descriptor type whose answer is the mask version.
constexpr uint8_t kMaskVersionDescriptor = 0;

}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok:
      return "ok";
    case Outcome::Timeout:
      return "timeout";
    case Outcome::Refused:
      return "refused";
    case Outcome::ProtocolError:
      return "protocol error";
  }
  return "?";
}

TransportConnection::TransportConnection(platform::Clock& clock, TelegramPort& port,
                                         IndividualAddress device, TransportTimes times)
    : clock_(clock), port_(port), device_(device), times_(times) {}

bool TransportConnection::sendTelegram(const Telegram& t) {
  uint8_t tpdu[kMaxTpduBytes];
  const std::size_t n = Encode(t, tpdu, sizeof tpdu);
  if (n == 0) return false;
  if (observer_) observer_(true, device_, tpdu, n, &t);
  return port_.send(device_, tpdu, n);
}

TelegramPort::Receive TransportConnection::next(int64_t deadline, Telegram* t) {
  for (;;) {
    int64_t left = deadline - clock_.nowMs();
    if (left < 0) left = 0;
    IndividualAddress source = 0;
    uint8_t tpdu[kMaxTpduBytes + 1];
    std::size_t n = sizeof tpdu;
    const TelegramPort::Receive r = port_.receive(left, &source, tpdu, &n);
    if (r != TelegramPort::Receive::Telegram) return r;
    // Telegrams of other devices are not this connection's: dropped by their source alone,
    // before they are decoded or traced, so a flood from elsewhere on the bus costs next to
    // nothing (and cannot bury the trace).
    if (source != device_) {
      ++foreign_;
      continue;
    }
    if (n > sizeof tpdu) n = sizeof tpdu;
    const bool decoded = Decode(tpdu, n, t) == DecodeError::None;
    if (observer_) observer_(false, source, tpdu, n, decoded ? t : nullptr);
    // Bytes that are no telegram are passed over.
    if (decoded) return r;
  }
}

void TransportConnection::takeData(const Telegram& t) {
  if (t.sequence == receiveSequence_) {
    sendTelegram(MakeAck(t.sequence));
    receiveSequence_ = NextSequence(receiveSequence_);
    if (!pending_) {
      pending_ = true;
      pendingTelegram_ = t;
    }
  } else if (t.sequence == PreviousSequence(receiveSequence_)) {
    // Our acknowledgement was lost: the device repeats; acknowledge again, take it only once.
    sendTelegram(MakeAck(t.sequence));
  } else {
    sendTelegram(MakeNak(t.sequence));
  }
}

Outcome TransportConnection::lost(Outcome why) {
  if (connected_) {
    sendTelegram(MakeDisconnect());
    connected_ = false;
  }
  wanted_ = false;
  pending_ = false;
  return why;
}

void TransportConnection::droppedByDevice() {
  connected_ = false;
  dropped_ = true;
  pending_ = false;
}

bool TransportConnection::fromEarlierConnection(const Telegram& t) const {
  switch (t.transport) {
    case Transport::Disconnect:
    case Transport::DataConnected:
    case Transport::Nak:
      // A device sends numbered data only to answer a request it has acknowledged, and a T_Nak
      // only for a number it did not expect (the first of a new connection is always the one it
      // expects); a T_Disconnect now either closed the connection before (it was idle) or turns
      // this one away, and the acknowledgement time tells which.
      return true;
    case Transport::Ack:
      return t.sequence != sendSequence_;
    case Transport::Connect:
    case Transport::DataIndividual:
      return false;
  }
  return false;
}

Outcome TransportConnection::request(Telegram t) {
  if (!connected_) return Outcome::Refused;
  t.sequence = sendSequence_;
  bool refusedLast = false;  // the last attempt ended in a T_Nak, not in silence
  // A T_Disconnect came before the device acknowledged anything on this connection.
  bool turnedAway = false;
  for (int attempt = 0; attempt <= times_.repetitions; ++attempt) {
    if (attempt) ++repeated_;
    if (!sendTelegram(t)) return lost(Outcome::Refused);
    const int64_t deadline = clock_.nowMs() + times_.ackTimeoutMs;
    bool repeat = false;
    refusedLast = false;
    while (!repeat) {
      Telegram in;
      const TelegramPort::Receive r = next(deadline, &in);
      if (r == TelegramPort::Receive::Closed) return lost(Outcome::Refused);
      if (r == TelegramPort::Receive::TimedOut) break;
      if (!confirmed_ && fromEarlierConnection(in)) {
        // Sent before the device took this connection: the T_Disconnect of the connection it
        // closed when idle (or of the request that met the closed one), an acknowledgement or an
        // answer of the old numbering. Taken, it would close this connection or stand for its
        // acknowledgement.
        ++earlier_;
        note("passed over: sent on an earlier connection");
        if (in.transport == Transport::Disconnect) turnedAway = true;
        continue;
      }
      switch (in.transport) {
        case Transport::Ack:
          if (in.sequence == sendSequence_) {
            confirmed_ = true;
            sendSequence_ = NextSequence(sendSequence_);
            return Outcome::Ok;
          }
          // A late second acknowledgement of the telegram before is harmless.
          if (in.sequence != PreviousSequence(sendSequence_)) return lost(Outcome::ProtocolError);
          break;
        case Transport::Nak:
          if (in.sequence != sendSequence_) return lost(Outcome::ProtocolError);
          repeat = true;
          refusedLast = true;
          break;
        case Transport::Disconnect:
          droppedByDevice();
          return Outcome::Refused;
        case Transport::DataConnected:
          takeData(in);
          break;
        case Transport::Connect:
        case Transport::DataIndividual:
          break;
      }
    }
    // A device that takes the connection acknowledges its first telegram at once; one that
    // answered it with T_Disconnect and nothing else within the acknowledgement time has turned
    // the connection away (it is busy with another partner).
    if (turnedAway && !repeat) return lost(Outcome::Refused);
  }
  return lost(refusedLast ? Outcome::Refused : Outcome::Timeout);
}

Outcome TransportConnection::awaitResponse(Service service, Telegram* answer) {
  const int64_t deadline = clock_.nowMs() + times_.responseTimeoutMs;
  for (;;) {
    if (pending_) {
      pending_ = false;
      if (pendingTelegram_.service != service) return lost(Outcome::ProtocolError);
      *answer = pendingTelegram_;
      return Outcome::Ok;
    }
    Telegram in;
    const TelegramPort::Receive r = next(deadline, &in);
    if (r == TelegramPort::Receive::Closed) return lost(Outcome::Refused);
    // An answer that never came may still come later; a new connection keeps it from being
    // taken for the answer of the next request.
    if (r == TelegramPort::Receive::TimedOut) return lost(Outcome::Timeout);
    if (in.transport == Transport::DataConnected) {
      takeData(in);
    } else if (in.transport == Transport::Disconnect) {
      droppedByDevice();
      return Outcome::Refused;
    }
  }
}

Outcome TransportConnection::connect(uint16_t* descriptor) {
  disconnect();
  const Outcome r = open(descriptor);
  wanted_ = r == Outcome::Ok;
  return r;
}

void TransportConnection::takeIdleTelegrams() {
  Telegram in;
  while (connected_ && next(clock_.nowMs(), &in) == TelegramPort::Receive::Telegram) {
    if (in.transport == Transport::Disconnect) {
      note("the device closed the idle connection; the request goes on a new one");
      droppedByDevice();
    } else if (in.transport == Transport::DataConnected) {
      takeData(in);
    }
  }
}

Outcome TransportConnection::exchange(const Telegram& request, Service answerService,
                                      Telegram* answer) {
  for (int attempt = 0;; ++attempt) {
    // A device closes a connection left idle for a few seconds, and its T_Disconnect has waited
    // for us since: the request then goes on a new connection, not on the closed one (where it
    // would only draw another T_Disconnect).
    if (connected_) takeIdleTelegrams();
    if (!connected_) {
      if (!wanted_ || attempt > 1) return Outcome::Refused;
      ++reopened_;
      const Outcome r = open(nullptr);
      if (r != Outcome::Ok) return r;
    }
    dropped_ = false;
    // Whatever the device sent before this request (an answer while a write waited for its
    // acknowledgement, say) is no answer to it: only what comes after the request counts.
    pending_ = false;
    Outcome r = this->request(request);
    if (r == Outcome::Ok && answerService != Service::None)
      r = awaitResponse(answerService, answer);
    if (r != Outcome::Refused || !dropped_ || attempt == 1) return r;
  }
}

Outcome TransportConnection::open(uint16_t* descriptor) {
  // What the device sent on the connection before (a disconnect on being idle, say) belongs to
  // it, not to the new one.
  Telegram stale;
  while (next(clock_.nowMs(), &stale) == TelegramPort::Receive::Telegram) {
    ++earlier_;
    note("passed over: sent on an earlier connection");
  }
  sendSequence_ = 0;
  receiveSequence_ = 0;
  pending_ = false;
  confirmed_ = false;
  if (!sendTelegram(MakeConnect())) return lost(Outcome::Refused);
  connected_ = true;
  Outcome r = request(MakeDeviceDescriptorRead(0, kMaskVersionDescriptor));
  if (r != Outcome::Ok) return lost(r);
  Telegram answer;
  r = awaitResponse(Service::DeviceDescriptorResponse, &answer);
  if (r != Outcome::Ok) return lost(r);
  if (answer.count != kMaskVersionDescriptor || answer.dataLength != 2)
    return lost(Outcome::ProtocolError);
  if (descriptor) *descriptor = static_cast<uint16_t>(answer.data[0] << 8 | answer.data[1]);
  return Outcome::Ok;
}

void TransportConnection::disconnect() {
  lost(Outcome::Ok);
  dropped_ = false;
}

Outcome TransportConnection::writeMemory(uint16_t address, const uint8_t* bytes, std::size_t n) {
  if (!connected_ && !wanted_) return Outcome::Refused;
  if (n && !bytes) return Outcome::Refused;
  if (address + n > 0x10000) return Outcome::Refused;
  for (std::size_t at = 0; at < n; at += kMaxDataBytes) {
    const std::size_t piece = n - at < kMaxDataBytes ? n - at : kMaxDataBytes;
    const Outcome r =
        exchange(MakeMemoryWrite(0, static_cast<uint16_t>(address + at), bytes + at, piece),
                 Service::None, nullptr);
    if (r != Outcome::Ok) return r;
  }
  return Outcome::Ok;
}

Outcome TransportConnection::readMemory(uint16_t address, uint8_t* bytes, std::size_t n) {
  if (!connected_ && !wanted_) return Outcome::Refused;
  if (n && !bytes) return Outcome::Refused;
  if (address + n > 0x10000 || n > 0x10000) return Outcome::Refused;
  uint8_t piece[kMaxDataBytes];
  // Read into a copy first, so that a failure leaves the caller's bytes as they were; the window
  // of the gateway is one piece, so this costs nothing on the frame path.
  for (std::size_t at = 0; at < n; at += kMaxDataBytes) {
    const std::size_t count = n - at < kMaxDataBytes ? n - at : kMaxDataBytes;
    const uint16_t from = static_cast<uint16_t>(address + at);
    Telegram answer;
    const Outcome r = exchange(MakeMemoryRead(0, from, static_cast<uint8_t>(count)),
                               Service::MemoryResponse, &answer);
    if (r != Outcome::Ok) return r;
    if (answer.address != from) return lost(Outcome::ProtocolError);
    if (answer.count == 0) return Outcome::Refused;  // the device does not give these bytes
    if (answer.count != count) return lost(Outcome::ProtocolError);
    if (n <= kMaxDataBytes) {
      std::memcpy(piece, answer.data, count);
    } else {
      std::memcpy(bytes + at, answer.data, count);  // longer reads fill in place
    }
  }
  if (n <= kMaxDataBytes && n) std::memcpy(bytes, piece, n);
  return Outcome::Ok;
}

}  // namespace knx
