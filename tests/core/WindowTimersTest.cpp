// The window's timers on the Clock: cadence, restart and stop, late ticks, no re-entry.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock/Clock.h"
#include "tool/core/WindowTimers.h"

namespace {

using tool::core::WindowTimers;

class Timers : public ::testing::Test {
 protected:
  Timers() {
    for (int t = 1; t <= WindowTimers::kCount; ++t)
      timers.onTick(t, [this, t] { ticks.push_back({t, clock.nowMs()}); });
  }
  // Runs what is due at every millisecond up to `ms` from now.
  void runFor(int64_t ms) {
    for (int64_t i = 0; i < ms; ++i) {
      clock.advance(1);
      timers.runDue();
    }
  }
  struct Tick {
    int timer;
    int64_t at;
    bool operator==(const Tick&) const = default;
  };

  platform::FakeClock clock{1000};
  WindowTimers timers{clock};
  std::vector<Tick> ticks;
};

TEST_F(Timers, TickAtTheirIntervalEarliestFirst) {
  timers.set(5, 2000);
  timers.set(2, 500);
  runFor(2000);
  // At 3000 both are due: equal due times run in timer order, whichever was started first.
  EXPECT_EQ(ticks, (std::vector<Tick>{{2, 1500}, {2, 2000}, {2, 2500}, {2, 3000}, {5, 3000}}));
}

TEST_F(Timers, SetRestartsFromNowAndZeroStops) {
  timers.set(3, 100);
  runFor(50);
  timers.set(3, 100);  // again: 100 ms from now, not from the first start
  runFor(99);
  EXPECT_TRUE(ticks.empty());
  runFor(1);
  EXPECT_EQ(ticks, (std::vector<Tick>{{3, 1150}}));
  timers.set(3, 0);
  runFor(1000);
  EXPECT_EQ(ticks.size(), 1u);
  EXPECT_FALSE(timers.running(3));
  EXPECT_FALSE(timers.nextDue().has_value());
}

TEST_F(Timers, ALateTickRunsOnceAndKeepsTheCadence) {
  timers.set(4, 500);
  clock.advance(1700);  // an exchange blocked the window for 1.7 s
  timers.runDue();
  EXPECT_EQ(ticks, (std::vector<Tick>{{4, 2700}}));
  EXPECT_EQ(timers.nextDue(), 3000);
}

TEST_F(Timers, ATickThatProcessesEventsIsNotEnteredAgain) {
  int depth = 0, deepest = 0;
  timers.onTick(1, [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    clock.advance(1000);
    timers.runDue();  // the events processed inside the tick
    --depth;
  });
  timers.set(1, 1000);
  clock.advance(1000);
  timers.runDue();
  EXPECT_EQ(deepest, 1);
}

TEST_F(Timers, ATickMayStopItselfAndOutOfRangeTimersAreIgnored) {
  timers.onTick(1, [this] { timers.set(1, 0); });
  timers.set(1, 1000);
  timers.set(0, 10);
  timers.set(6, 10);
  runFor(5000);
  EXPECT_EQ(ticks, (std::vector<Tick>{{1, 2000}}));
  EXPECT_EQ(timers.interval(6), 0);
}

}  // namespace
