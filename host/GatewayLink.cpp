/*
 * Gives link results short texts for messages; a value outside the enum falls past the switch to
 * "unknown".
 */
#include "host/GatewayLink.h"

namespace host {

const char* LinkResultName(LinkResult result) {
  switch (result) {
    case LinkResult::Ok:
      return "ok";
    case LinkResult::Timeout:
      return "timeout";
    case LinkResult::Refused:
      return "refused";
    case LinkResult::ProtocolError:
      return "protocol error";
  }
  return "unknown";
}

}  // namespace host
