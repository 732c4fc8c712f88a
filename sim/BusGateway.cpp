#include "sim/BusGateway.h"

#include <climits>

namespace sim {

namespace {

uint8_t NextSequence(uint8_t s) {
  return static_cast<uint8_t>((s + 1) & knx::kSequenceMask);
}
uint8_t PreviousSequence(uint8_t s) {
  return static_cast<uint8_t>((s + knx::kSequenceMask) & knx::kSequenceMask);
}

constexpr uint8_t kMaskVersionDescriptor = 0;
constexpr uint8_t kDescriptorTypeError = 0x3F;  // the answer to a descriptor type not offered

}  // namespace

BusGateway::BusGateway(platform::Clock& clock, Gateway& gateway, knx::TelegramPort& port,
                       knx::TransportTimes times)
    : clock_(clock), gateway_(gateway), port_(port), times_(times) {}

void BusGateway::send(knx::IndividualAddress to, const knx::Telegram& t) {
  uint8_t tpdu[knx::kMaxTpduBytes];
  const std::size_t n = knx::Encode(t, tpdu, sizeof tpdu);
  if (n == 0) return;
  if (observer_) observer_(true, to, tpdu, n, &t);
  port_.send(to, tpdu, n);
  // A connection is idle only when neither side sends: the repetitions of an answer the partner
  // does not acknowledge keep it open until the last one has had its time.
  if (connected_ && to == partner_) lastActiveMs_ = clock_.nowMs();
}

void BusGateway::close() {
  connected_ = false;
  awaitingAck_ = false;
}

void BusGateway::receive(knx::IndividualAddress source, const uint8_t* tpdu, std::size_t n) {
  knx::Telegram t;
  const bool decoded = knx::Decode(tpdu, n, &t) == knx::DecodeError::None;
  if (observer_) observer_(false, source, tpdu, n, decoded ? &t : nullptr);
  if (!decoded) {
    ++counts_.malformed;
    return;
  }
  const bool fromPartner = connected_ && source == partner_;
  switch (t.transport) {
    case knx::Transport::Connect:
      if (connected_ && !fromPartner) {
        // Busy with another partner: the newcomer is turned away.
        ++counts_.refused;
        send(source, knx::MakeDisconnect());
        return;
      }
      connected_ = true;
      partner_ = source;
      receiveSequence_ = 0;
      sendSequence_ = 0;
      awaitingAck_ = false;
      lastActiveMs_ = clock_.nowMs();
      ++counts_.connects;
      return;
    case knx::Transport::Disconnect:
      if (fromPartner) close();
      return;
    case knx::Transport::DataIndividual:
      return;  // connectionless access is not offered
    case knx::Transport::Ack:
    case knx::Transport::Nak:
    case knx::Transport::DataConnected:
      break;
  }
  if (!fromPartner) {
    // A numbered telegram outside a connection of this device: tell the sender it has none.
    ++counts_.refused;
    send(source, knx::MakeDisconnect());
    return;
  }
  lastActiveMs_ = clock_.nowMs();
  if (t.transport == knx::Transport::Ack) {
    if (awaitingAck_ && t.sequence == sendSequence_) {
      awaitingAck_ = false;
      sendSequence_ = NextSequence(sendSequence_);
    }
    return;
  }
  if (t.transport == knx::Transport::Nak) {
    if (awaitingAck_ && t.sequence == sendSequence_) ackDeadlineMs_ = clock_.nowMs();  // repeat now
    return;
  }
  if (t.sequence == PreviousSequence(receiveSequence_)) {
    ++counts_.repeatsIgnored;
    send(partner_, knx::MakeAck(t.sequence));
    return;
  }
  if (t.sequence != receiveSequence_) {
    send(partner_, knx::MakeNak(t.sequence));
    return;
  }
  send(partner_, knx::MakeAck(t.sequence));
  receiveSequence_ = NextSequence(receiveSequence_);
  carryOut(t);
}

void BusGateway::carryOut(const knx::Telegram& request) {
  switch (request.service) {
    case knx::Service::MemoryWrite:
      ++counts_.memoryWrites;
      if (request.address == Gateway::kProgrammingModeByte && request.count == 1)
        ++counts_.programmingModeWrites;
      // A write the gateway does not take has no answer on the bus; the write is simply lost.
      gateway_.write(request.address, request.data, request.count);
      return;
    case knx::Service::MemoryRead: {
      ++counts_.memoryReads;
      uint8_t bytes[knx::kMaxDataBytes] = {};
      const bool ok = request.count <= knx::kMaxDataBytes &&
                      gateway_.read(request.address, bytes, request.count);
      // Memory the gateway does not have is answered with no bytes.
      answer(knx::MakeMemoryResponse(0, request.address, bytes, ok ? request.count : 0));
      return;
    }
    case knx::Service::DeviceDescriptorRead:
      if (request.count == kMaskVersionDescriptor) {
        answer(knx::MakeDeviceDescriptorResponse(0, kMaskVersionDescriptor, kMaskVersion));
      } else {
        knx::Telegram refusal = knx::MakeDeviceDescriptorResponse(0, kDescriptorTypeError, 0);
        refusal.dataLength = 0;  // the error type carries no descriptor
        answer(refusal);
      }
      return;
    case knx::Service::MemoryResponse:
    case knx::Service::DeviceDescriptorResponse:
    case knx::Service::None:
      return;
  }
}

void BusGateway::answer(const knx::Telegram& response) {
  // A new request while an answer still waits for its acknowledgement means the partner gave
  // that answer up: the new one takes its place and its sequence number.
  unacknowledged_ = response;
  unacknowledged_.sequence = sendSequence_;
  awaitingAck_ = true;
  repetitionsLeft_ = times_.repetitions;
  ackDeadlineMs_ = clock_.nowMs() + times_.ackTimeoutMs;
  send(partner_, unacknowledged_);
}

void BusGateway::tick() {
  if (!connected_) return;
  const int64_t now = clock_.nowMs();
  if (awaitingAck_ && now >= ackDeadlineMs_) {
    if (repetitionsLeft_ == 0) {
      send(partner_, knx::MakeDisconnect());
      close();
      return;
    }
    --repetitionsLeft_;
    ackDeadlineMs_ = now + times_.ackTimeoutMs;
    send(partner_, unacknowledged_);
  }
  if (connected_ && now - lastActiveMs_ >= kConnectionTimeoutMs) {
    send(partner_, knx::MakeDisconnect());
    close();
  }
}

int64_t BusGateway::nextDeadline() const {
  if (!connected_) return INT64_MAX;
  const int64_t idle = lastActiveMs_ + kConnectionTimeoutMs;
  return awaitingAck_ && ackDeadlineMs_ < idle ? ackDeadlineMs_ : idle;
}

}  // namespace sim
