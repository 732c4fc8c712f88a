#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/knx/Telegram.h"
#include "common/knx/TransportConnection.h"
#include "host/GatewayLink.h"

namespace host {

struct KnxdLinkOptions {
  std::string url;                  // as knxd's clients take it: local:/run/knx, ip:HOST[:PORT]
  knx::IndividualAddress device{};  // the gateway's individual address (the project's)
  knx::TransportTimes times{};
  // One line per telegram that crossed the bus and per connection event; empty: no trace.
  std::function<void(const std::string& line)> trace;
};

// The gateway reached over a KNX bus through knxd: open is a transport connection to the device
// (knxd's raw transport access, so every write goes on the bus), write and read are memory
// accesses on it. A lost daemon is found again at the next open.
std::shared_ptr<GatewayLink> NewKnxdGatewayLink(KnxdLinkOptions options);

// "knxd:local:/run/knx" into the url after "knxd:"; false for any other bus.
bool ParseBus(const std::string& bus, std::string* url);

// The trace line of one telegram: direction, source, destination, service, bytes.
std::string TelegramTraceLine(bool sent, knx::IndividualAddress peer, const uint8_t* tpdu,
                              std::size_t n, const knx::Telegram* decoded);

}  // namespace host
