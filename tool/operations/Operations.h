#pragma once

#include "tool/core/Session.h"

namespace tool::operations {

// Wires the device operations (direct commands and localize, device parameters, groups and
// scenes, emergency units) to the controls of the session's window.
void Wire(tool::core::Session& session);

}  // namespace tool::operations
