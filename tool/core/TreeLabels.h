#pragma once

#include "common/display/TreeLabels.h"

// The tree labels, shared with the host's report; these are their names inside the tool's core.

namespace tool::core {

using display::DeviceLabel;
using display::GroupLabel;

}  // namespace tool::core
