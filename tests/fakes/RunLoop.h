#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "platform/clock/Clock.h"
#include "tool/core/Session.h"

namespace fakes {

// The window's event loop and the plugin's dialog timer on one FakeClock, event by event: the
// plugin polls every 10 ms (`poll`, one message per poll, which may itself spend clock time: the
// gateway's latency), the window's timers tick at their times, and the session's runner takes each
// answer as it arrives and ends each pause at its time. Between two events the window's other
// events run (`onEvents`: what a test does "meanwhile", such as a click on Cancel Operation).
// Time jumps from one event to the next, so an hour of protocol runs in a moment and every timing
// rule is kept to the millisecond.
class RunLoop {
 public:
  static constexpr int64_t kPollMs = 10;
  // Longer than any sequence of the tool runs (a 64-gear New Initialization at 400 ms per
  // frame takes half an hour): a sequence still running then is a fault.
  static constexpr int64_t kSettleLimitMs = int64_t{6} * 3600 * 1000;

  RunLoop(platform::FakeClock& clock, tool::core::Session& session, std::function<void()> poll)
      : clock_(clock), session_(session), poll_(std::move(poll)), nextPollMs_(clock.nowMs()) {}

  // Runs between two events (the window's other events; tests hook in here).
  std::function<void()> onEvents;
  // The loop is running (a hook acts "meanwhile": a click then only raises its event).
  bool running() const { return depth_ > 0; }

  // Lets ms pass; a sequence still running then goes on to its end (a click's or a timer's work
  // is done once the call returns, as a user who waits sees it).
  void elapse(int64_t ms) {
    run(clock_.nowMs() + ms, false);
    settle();
  }
  // Runs until no sequence holds the line; false (and the test fails) when one still does after
  // kSettleLimitMs of clock time.
  bool settle() {
    run(clock_.nowMs() + kSettleLimitMs, true);
    if (!session_.runner().busy()) return true;
    ADD_FAILURE() << "the sequence '" << session_.runner().running() << "' never ended";
    return false;
  }
  // Runs one sequence of the session (its reconnection, its connect, a frame) on the runner to
  // its end and gives its result.
  template <class T>
  T run(tool::core::Task<T> task) {
    std::optional<T> out;
    EXPECT_TRUE(session_.runner().Start(Keep(std::move(task), out), "test"));
    settle();
    EXPECT_TRUE(out.has_value());
    return out ? std::move(*out) : T{};
  }
  void run(tool::core::Task<void> task) {
    EXPECT_TRUE(session_.runner().Start(std::move(task), "test"));
    settle();
  }

  // Runs until `done` holds or `ms` have passed (true when it holds).
  bool runUntil(const std::function<bool()>& done, int64_t ms) {
    const int64_t end = clock_.nowMs() + ms;
    ++depth_;
    while (!done() && clock_.nowMs() < end) step(end);
    --depth_;
    return done();
  }

 private:
  template <class T>
  static tool::core::Task<void> Keep(tool::core::Task<T> task, std::optional<T>& out) {
    out = co_await task;
  }
  void run(int64_t endMs, bool untilIdle) {
    ++depth_;
    while (!(untilIdle && !session_.runner().busy())) {
      if (!step(endMs)) break;
    }
    --depth_;
  }
  // One event at the next time something is due, no later than endMs. False when nothing is due
  // before endMs (the clock is then at endMs).
  bool step(int64_t endMs) {
    int64_t next = std::max(nextPollMs_, clock_.nowMs());
    if (auto d = session_.runner().NextDeadline()) next = std::min(next, *d);
    if (auto t = session_.timers().nextDue()) next = std::min(next, *t);
    // What a stand-in for the plugin has scheduled on the clock (an answer after its delay).
    if (auto c = clock_.nextScheduledMs()) next = std::min(next, std::max(*c, clock_.nowMs()));
    if (next > endMs) {
      if (endMs > clock_.nowMs()) clock_.advanceTo(endMs);
      return false;
    }
    if (next > clock_.nowMs()) clock_.advanceTo(next);
    if (clock_.nowMs() >= nextPollMs_) {
      if (poll_) poll_();
      nextPollMs_ = clock_.nowMs() + kPollMs;
    }
    if (onEvents) onEvents();
    session_.timers().runDue();
    session_.runner().Advance();
    return true;
  }

  platform::FakeClock& clock_;
  tool::core::Session& session_;
  std::function<void()> poll_;
  int64_t nextPollMs_;
  int depth_ = 0;
};

}  // namespace fakes
