#include "host/KnxdGatewayLink.h"

#include <cstdio>

#include "common/knx/KnxdPort.h"
#include "platform/clock/Clock.h"

namespace host {

namespace {

LinkResult ResultOf(knx::Outcome outcome) {
  switch (outcome) {
    case knx::Outcome::Ok:
      return LinkResult::Ok;
    case knx::Outcome::Timeout:
      return LinkResult::Timeout;
    case knx::Outcome::Refused:
      return LinkResult::Refused;
    case knx::Outcome::ProtocolError:
      return LinkResult::ProtocolError;
  }
  // Reached only by a value outside the listed outcomes; with no default in the switch, a compiler
  // can still warn about an unhandled enumerator.
  return LinkResult::ProtocolError;
}

class KnxdGatewayLink final : public GatewayLink {
 public:
  explicit KnxdGatewayLink(KnxdLinkOptions options) : options_(std::move(options)) {}

  LinkResult open() override {
    if (port_ && port_->closed()) {
      // The daemon went away since the last exchange; start over with a new port.
      transport_.reset();
      port_.reset();
    }
    if (!port_) {
      std::string error;
      port_ = knx::KnxdPort::Open(options_.url, 0, &error);
      if (!port_) {
        note(error);
        return LinkResult::Refused;
      }
      // Only the gateway's telegrams are this link's: any other sender's are dropped as they are
      // read from the daemon, so a device flooding the bus cannot slow the session down.
      port_->acceptOnly(options_.device);
      transport_ = std::make_unique<knx::TransportConnection>(clock_, *port_, options_.device,
                                                              options_.times);
      transport_->setObserver([this](bool sent, knx::IndividualAddress peer, const uint8_t* tpdu,
                                     std::size_t n, const knx::Telegram* decoded) {
        ++(sent ? sent_ : received_);
        if (options_.trace) options_.trace(TelegramTraceLine(sent, peer, tpdu, n, decoded));
      });
      transport_->setNoteObserver([this](const char* text) { note(text); });
    }
    uint16_t mask = 0;
    const knx::Outcome r = transport_->connect(&mask);
    char text[96];
    if (r == knx::Outcome::Ok) {
      std::snprintf(text, sizeof text, "connected to %s, mask version 0x%04X", device().c_str(),
                    unsigned(mask));
    } else {
      std::snprintf(text, sizeof text, "no connection to %s: %s", device().c_str(),
                    knx::OutcomeName(r));
    }
    note(text);
    return ResultOf(r);
  }

  // Ends only the transport connection; port and transport stay, so the next open can reuse them
  // and describe can still read their counters.
  void close() override {
    if (transport_ && transport_->connected()) {
      transport_->disconnect();
      note("disconnected from " + device());
    }
  }

  LinkResult write(uint32_t address, const uint8_t* bytes, std::size_t n) override {
    // Checked before the cast to 16 bits, which would otherwise turn 0x10000 into address 0.
    if (!transport_ || address > 0xFFFF) return LinkResult::Refused;
    return finished("write", transport_->writeMemory(static_cast<uint16_t>(address), bytes, n));
  }

  LinkResult read(uint32_t address, uint8_t* bytes, std::size_t n) override {
    if (!transport_ || address > 0xFFFF) return LinkResult::Refused;
    return finished("read", transport_->readMemory(static_cast<uint16_t>(address), bytes, n));
  }

  std::string describe() override {
    char text[384];
    std::snprintf(text, sizeof text,
                  "knxd link %s: device %s, %llu telegrams sent, %llu received, %llu repeated, "
                  "%llu of other senders dropped, %llu connections opened again, %llu of "
                  "earlier connections passed over%s%s",
                  options_.url.c_str(), device().c_str(), static_cast<unsigned long long>(sent_),
                  static_cast<unsigned long long>(received_),
                  static_cast<unsigned long long>(transport_ ? transport_->repetitionsSent() : 0),
                  static_cast<unsigned long long>(foreign()),
                  static_cast<unsigned long long>(transport_ ? transport_->reopened() : 0),
                  static_cast<unsigned long long>(transport_ ? transport_->earlierTelegrams() : 0),
                  lastFailure_.empty() ? "" : ", last failure: ", lastFailure_.c_str());
    return text;
  }

 private:
  std::string device() const { return knx::FormatIndividualAddress(options_.device); }
  // Sums drops at the port and at the transport. These belong to the current pair, whereas sent_
  // and received_ run on when open replaces it.
  uint64_t foreign() const {
    return (port_ ? port_->foreignDropped() : 0) +
           (transport_ ? transport_->foreignTelegrams() : 0);
  }
  void note(const std::string& text) {
    if (options_.trace) options_.trace("knx " + text);
  }
  // Shared end of write and read: keeps a failure for describe, where it stays even after later
  // successes.
  LinkResult finished(const char* what, knx::Outcome outcome) {
    if (outcome != knx::Outcome::Ok) {
      lastFailure_ = std::string(what) + " " + knx::OutcomeName(outcome);
      note(lastFailure_);
    }
    return ResultOf(outcome);
  }

  KnxdLinkOptions options_;
  platform::SteadyClock clock_;
  std::unique_ptr<knx::KnxdPort> port_;
  std::unique_ptr<knx::TransportConnection> transport_;  // uses port_: declared after it
  unsigned long long sent_ = 0;
  unsigned long long received_ = 0;
  std::string lastFailure_;
};

}  // namespace

std::shared_ptr<GatewayLink> NewKnxdGatewayLink(KnxdLinkOptions options) {
  return std::make_shared<KnxdGatewayLink>(std::move(options));
}

bool ParseBus(const std::string& bus, std::string* url) {
  static constexpr char kPrefix[] = "knxd:";
  if (bus.rfind(kPrefix, 0) != 0) return false;
  // sizeof counts the terminating zero, so 6 - 1 skips the five characters of the prefix.
  const std::string rest = bus.substr(sizeof kPrefix - 1);
  if (!knx::IsKnxdUrl(rest)) return false;
  if (url) *url = rest;
  return true;
}

// A null decoded means the bytes did not parse; they are then decoded again just to name the
// error. Bytes 0x00 0x80 end the line as [00 80].
std::string TelegramTraceLine(bool sent, knx::IndividualAddress peer, const uint8_t* tpdu,
                              std::size_t n, const knx::Telegram* decoded) {
  const std::string far = knx::FormatIndividualAddress(peer);
  std::string line = sent ? "knx sent local -> " + far : "knx received " + far + " -> local";
  line += ": ";
  if (decoded) {
    line += knx::Describe(*decoded);
  } else {
    knx::Telegram scratch;
    line += "not a telegram (";
    line += knx::DecodeErrorName(knx::Decode(tpdu, n, &scratch));
    line += ")";
  }
  line += " [";
  char hex[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", unsigned(tpdu[i]));
    line += hex;
  }
  line += "]";
  return line;
}

}  // namespace host
