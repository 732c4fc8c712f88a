#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace platform {

// Monotonic milliseconds and sleep. Every timing rule of the system goes through this, so that
// tests can run the same rules on a FakeClock without waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t nowMs() const = 0;
  virtual void sleepMs(int64_t ms) = 0;
};

// The real monotonic clock of the programs.
class SteadyClock final : public Clock {
 public:
  int64_t nowMs() const override;
  void sleepMs(int64_t ms) override;
};

// Test time: sleep advances time at once; callbacks scheduled for a time run when time reaches it
// (in time order, then in the order they were scheduled).
class FakeClock final : public Clock {
 public:
  using Callback = std::function<void()>;
  using Id = uint64_t;

  explicit FakeClock(int64_t startMs = 0) : now_(startMs) {}

  int64_t nowMs() const override { return now_; }
  void sleepMs(int64_t ms) override { advance(ms); }

  // Moves time forward by ms (negative values count as 0), running every callback that falls due.
  void advance(int64_t ms);
  // Moves time to an absolute point; a point in the past only runs what is already due.
  void advanceTo(int64_t atMs);

  Id scheduleAt(int64_t atMs, Callback cb);
  Id scheduleAfter(int64_t delayMs, Callback cb);  // a negative delay counts as 0
  bool cancel(Id id);
  std::size_t pending() const { return queue_.size(); }
  // When the earliest scheduled callback is due; none when nothing is scheduled.
  std::optional<int64_t> nextScheduledMs() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.at;
  }

 private:
  struct Key {
    int64_t at;
    Id id;
    bool operator<(const Key& o) const { return at != o.at ? at < o.at : id < o.id; }
  };
  int64_t now_;
  Id nextId_ = 1;
  std::map<Key, Callback> queue_;
};

}  // namespace platform
