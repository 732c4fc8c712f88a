#pragma once

#include <cstdint>

#include "platform/clock/Clock.h"
#include "tool/core/WindowTimers.h"

namespace fakes {

// Lets ms pass on the FakeClock as the window's event loop would: every timer tick that falls due
// runs at its own time, earliest first, and the clock ends ms later.
inline void elapse(tool::core::WindowTimers& timers, platform::FakeClock& clock, int64_t ms) {
  const int64_t end = clock.nowMs() + ms;
  for (;;) {
    const auto due = timers.nextDue();
    if (!due || *due > end) break;
    if (*due > clock.nowMs()) clock.advanceTo(*due);
    timers.runDue();
  }
  if (end > clock.nowMs()) clock.advanceTo(end);
}

}  // namespace fakes
