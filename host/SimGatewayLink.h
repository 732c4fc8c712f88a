#pragma once

#include <memory>
#include <string>

#include "host/GatewayLink.h"

namespace host {

// The simulated gateway of a line file, on the real clock (its latency is real time).
// nullptr + *error when the line file cannot be loaded.
std::shared_ptr<GatewayLink> NewSimGatewayLink(const std::string& lineFile, std::string* error);

}  // namespace host
