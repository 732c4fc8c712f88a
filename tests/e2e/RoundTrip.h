#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace e2e {

// What one round trip between a tool process and a plugin process showed.
struct RoundTripResult {
  bool ok = false;    // the answer came back and both processes ended cleanly
  std::string error;  // the first thing that went wrong, when !ok
  std::string path;   // the channel path of this run
  std::array<uint8_t, 30> answer{};
  long answerSize = -1;
  int64_t roundTripMs = -1;
  int serverExit = -1;                // exit status of the plugin process (0: ended by Finish)
  std::size_t keepAlivesDropped = 0;  // KeepAlives the tool's read passed over
};

// Forks a plugin process that serves the channel at a fresh $OSMER_PIPE (a mkdtemp directory),
// polling every 10 ms on the real clock with a gateway that answers after `gatewayLatencyMs`
// (D1 = 0xFF: the device answered). This process is the tool: it sends one DaliFrame (QUERY
// DEVICE TYPE to short address 5), reads the answer through the tool's PipeClient, then sends
// Finish. With `idleBeforeMs` the tool first stays silent that long after opening the channel, so
// that the plugin's KeepAlives wait unread ahead of the answer. Progress lines go to `out`.
RoundTripResult RunRoundTrip(std::ostream& out, int64_t gatewayLatencyMs = 160,
                             int64_t idleBeforeMs = 0);

}  // namespace e2e
