#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// What became of one exchange with the gateway. The live connection only needs success or
// failure, but an installer needs to know why: nothing answered in time, the far end said no, or
// it answered something that makes no sense.
enum class LinkResult {
  Ok,
  Timeout,        // no answer within the link's time-out (and its repetitions)
  Refused,        // the far end said no: no daemon, the device closed the connection or refused
                  // the access, an address the gateway does not have
  ProtocolError,  // an answer that does not fit the request: malformed, another address or count
};

const char* LinkResultName(LinkResult result);

// How the host reaches the gateway's memory: the simulated gateway, or a KNX bus through knxd.
// All calls come from the host's user-interface thread; none may block without a time-out.
class GatewayLink {
 public:
  virtual ~GatewayLink() = default;
  // Opens the way to the device (a transport connection on a bus); the connection's open fails
  // when this does not give Ok.
  virtual LinkResult open() { return LinkResult::Ok; }
  virtual void close() {}
  virtual LinkResult write(uint32_t address, const uint8_t* bytes, std::size_t n) = 0;
  // On anything but Ok the bytes are left as they were.
  virtual LinkResult read(uint32_t address, uint8_t* bytes, std::size_t n) = 0;
  // One line on the gateway's state for the end of a run (empty: nothing to tell).
  virtual std::string describe() { return {}; }
};

}  // namespace host
