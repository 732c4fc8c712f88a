#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock/Clock.h"

namespace tool::core {

// The window's five timers (Timer1 .. Timer5), kept on the tool's Clock instead of the toolkit,
// so that a FakeClock drives them in tests exactly as the real clock does in the program.
//
// A timer ticks only where the window processes its events: the Qt window calls runDue() from
// its event loop (the tests' run loop does on the FakeClock), between two exchanges of a
// sequence as at any other time. A tick that comes late is not repeated: like a window timer, it
// runs once and keeps its cadence.
class WindowTimers {
 public:
  static constexpr int kCount = 5;
  using Tick = std::function<void()>;

  explicit WindowTimers(platform::Clock& clock) : clock_(clock) {}

  // A positive interval starts the timer (again, from now); 0 or less stops it.
  void set(int timer, int intervalMs);
  int interval(int timer) const;
  bool running(int timer) const { return interval(timer) > 0; }
  // Adds a handler to the timer's tick; handlers run in the order they were added.
  void onTick(int timer, Tick tick);

  // Runs the tick of every timer that is due at the clock's time, earliest first. A timer whose
  // tick is running (a tick whose question box runs the window's events) is not entered again.
  void runDue();
  // The earliest due time of a running timer.
  std::optional<int64_t> nextDue() const;

 private:
  struct Slot {
    int intervalMs = 0;
    int64_t dueMs = 0;
    bool ticking = false;
    std::vector<Tick> ticks;
  };
  Slot* slot(int timer);
  const Slot* slot(int timer) const;

  platform::Clock& clock_;
  std::array<Slot, kCount> slots_{};
};

}  // namespace tool::core
