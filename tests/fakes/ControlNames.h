#pragma once

#include <ostream>

#include "tool/core/ControlIds.h"

// The tests name the window's controls as the core does: `ctl::Button27`.
namespace ctl = tool::ctl;
using tool::core::Control;

namespace tool::core {

// A control in a test's failure message: its form name.
inline std::ostream& operator<<(std::ostream& os, Control c) {
  return os << c.name();
}

}  // namespace tool::core
