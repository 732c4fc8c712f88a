#pragma once

#include "tool/core/Session.h"

namespace tool::commissioning {

// Wires the commissioning operations (New Initialization, System Extension, Detect, the short
// address change) to the controls of the session's window.
void Wire(tool::core::Session& session);

}  // namespace tool::commissioning
