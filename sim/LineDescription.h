#pragma once

#include <cstdint>
#include <vector>

#include "sim/ControlGear.h"

namespace sim {

// What the gateway puts in the status byte for a command that draws no backward frame.
enum class CommandAck : uint8_t {
  Acknowledge,  // 0xFF, as for an answered query (the default)
  NoAnswer,     // the no-answer status, as for an unanswered query
  // The window left as the tool wrote it, for a command and for a query nobody answered (and a
  // fast-search probe the gateway does not serve): the gateway writes into its window only what
  // it has to say. The transaction rules leave that to the gateway.
  LeaveWindow,
};

struct GatewaySettings {
  // Clock time one window round trip (write, then read) costs, as over KNX.
  int64_t latencyMs = 160;
  CommandAck commandAck = CommandAck::Acknowledge;
  // Whether codes 172/173 run the gateway's own random-address search.
  bool fastSearch = false;
  // Bus time the gateway's own search spends per forward frame.
  int64_t fastSearchFrameMs = 20;
  // Fault: the ETS link is lost: nothing reaches the gateway, every access to its memory fails at
  // once (the host then tells the plugin that no answer was read, within far less than 150 ms).
  bool lostEtsLink = false;
};

// A line as a line file describes it: the gateway settings and the gear in line order.
struct LineDescription {
  GatewaySettings gateway;
  std::vector<GearConfig> gear;
};

}  // namespace sim
