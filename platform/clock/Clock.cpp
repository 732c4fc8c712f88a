#include "platform/clock/Clock.h"

#include <chrono>
#include <limits>
#include <thread>

namespace platform {

int64_t SteadyClock::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

// now + ms, held at the end of time instead of overflowing (a test may ask for "for ever").
int64_t Later(int64_t now, int64_t ms) {
  if (ms <= 0) return now;
  return ms > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max()
                                                        : now + ms;
}

}  // namespace

void FakeClock::advance(int64_t ms) {
  advanceTo(Later(now_, ms));
}

FakeClock::Id FakeClock::scheduleAfter(int64_t delayMs, Callback cb) {
  return scheduleAt(Later(now_, delayMs), std::move(cb));
}

void FakeClock::advanceTo(int64_t atMs) {
  const int64_t target = atMs > now_ ? atMs : now_;
  // A callback may schedule further callbacks or sleep (advancing time itself), so the queue is
  // re-examined after every call.
  while (!queue_.empty()) {
    auto it = queue_.begin();
    if (it->first.at > target) break;
    if (it->first.at > now_) now_ = it->first.at;
    Callback cb = std::move(it->second);
    queue_.erase(it);
    cb();
  }
  if (target > now_) now_ = target;
}

FakeClock::Id FakeClock::scheduleAt(int64_t atMs, Callback cb) {
  const Id id = nextId_++;
  queue_.emplace(Key{atMs, id}, std::move(cb));
  return id;
}

bool FakeClock::cancel(Id id) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->first.id == id) {
      queue_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace platform
