#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"

namespace {

using platform::FakeClock;

TEST(FakeClock, SleepAndAdvanceMoveTimeForwardOnly) {
  FakeClock clock(1000);
  clock.sleepMs(150);
  EXPECT_EQ(clock.nowMs(), 1150);
  clock.advance(-20);  // counts as 0
  EXPECT_EQ(clock.nowMs(), 1150);
  clock.advanceTo(900);  // the past: time stays
  EXPECT_EQ(clock.nowMs(), 1150);
  clock.advanceTo(2000);
  EXPECT_EQ(clock.nowMs(), 2000);

  // "For ever" ends at the end of time instead of wrapping into the past.
  constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
  bool ran = false;
  clock.scheduleAfter(kEnd, [&] { ran = true; });
  clock.advance(kEnd);
  EXPECT_EQ(clock.nowMs(), kEnd);
  EXPECT_TRUE(ran);
  clock.sleepMs(10);
  EXPECT_EQ(clock.nowMs(), kEnd);
}

TEST(FakeClock, CallbacksRunInTimeOrderThenScheduleOrderAtTheirOwnTime) {
  FakeClock clock;
  std::vector<std::string> runs;
  auto record = [&](const char* name) {
    return [&runs, &clock, name] {
      runs.push_back(name + std::string("@") + std::to_string(clock.nowMs()));
    };
  };
  clock.scheduleAt(30, record("c"));
  clock.scheduleAt(10, record("a"));
  clock.scheduleAt(30, record("d"));
  clock.scheduleAfter(20, record("b"));
  clock.scheduleAt(100, record("late"));

  clock.advance(30);
  EXPECT_EQ(runs, (std::vector<std::string>{"a@10", "b@20", "c@30", "d@30"}));
  EXPECT_EQ(clock.nowMs(), 30);
  EXPECT_EQ(clock.pending(), 1u);

  clock.advance(69);
  EXPECT_EQ(runs.size(), 4u);  // one millisecond short of "late"
  clock.advance(1);
  EXPECT_EQ(runs.back(), "late@100");
  EXPECT_EQ(clock.pending(), 0u);
}

TEST(FakeClock, CallbackSchedulingAnotherRunsItWhenItFallsDueInTheSameAdvance) {
  FakeClock clock;
  std::vector<int64_t> ticks;
  // A 10 ms timer that re-arms itself, as the plugin's poll timer does.
  std::function<void()> tick = [&] {
    ticks.push_back(clock.nowMs());
    if (ticks.size() < 5) clock.scheduleAfter(10, tick);
  };
  clock.scheduleAfter(10, tick);
  clock.advance(35);
  EXPECT_EQ(ticks, (std::vector<int64_t>{10, 20, 30}));
  clock.advance(100);
  EXPECT_EQ(ticks, (std::vector<int64_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(clock.nowMs(), 135);

  // Scheduled for "now" from inside a callback: runs in the same advance, time unchanged.
  bool inner = false;
  clock.scheduleAfter(5, [&] { clock.scheduleAfter(0, [&] { inner = true; }); });
  clock.advance(5);
  EXPECT_TRUE(inner);
  EXPECT_EQ(clock.nowMs(), 140);
}

TEST(FakeClock, CallbackThatSleepsRunsLaterCallbacksAtTheirTime) {
  FakeClock clock;
  std::vector<std::string> runs;
  clock.scheduleAt(10, [&] {
    runs.push_back("sleeper");
    clock.sleepMs(50);
  });
  clock.scheduleAt(20, [&] { runs.push_back("at20@" + std::to_string(clock.nowMs())); });
  clock.advance(10);
  EXPECT_EQ(runs, (std::vector<std::string>{"sleeper", "at20@20"}));
  EXPECT_EQ(clock.nowMs(), 60);
}

TEST(FakeClock, CancelledCallbackNeverRuns) {
  FakeClock clock;
  int runs = 0;
  const FakeClock::Id keep = clock.scheduleAfter(10, [&] { ++runs; });
  const FakeClock::Id drop = clock.scheduleAfter(10, [&] { runs += 100; });
  EXPECT_NE(keep, drop);
  EXPECT_TRUE(clock.cancel(drop));
  EXPECT_FALSE(clock.cancel(drop));
  clock.advance(10);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(clock.cancel(keep));  // already run

  // A callback may cancel one that is due at the same moment.
  FakeClock::Id victim = 0;
  clock.scheduleAfter(5, [&] { clock.cancel(victim); });
  victim = clock.scheduleAfter(5, [&] { runs += 1000; });
  clock.advance(5);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(clock.pending(), 0u);
}

}  // namespace
