#include "tool/core/WindowTimers.h"

namespace tool::core {

WindowTimers::Slot* WindowTimers::slot(int timer) {
  if (timer < 1 || timer > kCount) return nullptr;
  return &slots_[static_cast<std::size_t>(timer - 1)];
}

const WindowTimers::Slot* WindowTimers::slot(int timer) const {
  if (timer < 1 || timer > kCount) return nullptr;
  return &slots_[static_cast<std::size_t>(timer - 1)];
}

void WindowTimers::set(int timer, int intervalMs) {
  Slot* s = slot(timer);
  if (s == nullptr) return;
  s->intervalMs = intervalMs > 0 ? intervalMs : 0;
  s->dueMs = clock_.nowMs() + s->intervalMs;
}

int WindowTimers::interval(int timer) const {
  const Slot* s = slot(timer);
  return s == nullptr ? 0 : s->intervalMs;
}

void WindowTimers::onTick(int timer, Tick tick) {
  if (Slot* s = slot(timer)) s->ticks.push_back(std::move(tick));
}

std::optional<int64_t> WindowTimers::nextDue() const {
  std::optional<int64_t> next;
  for (const Slot& s : slots_)
    if (s.intervalMs > 0 && (!next || s.dueMs < *next)) next = s.dueMs;
  return next;
}

void WindowTimers::runDue() {
  // One pass per call: each due timer ticks once, earliest first; a tick may stop or restart
  // any timer (Timer1 and Timer3 stop themselves).
  std::array<bool, kCount> done{};
  for (;;) {
    const int64_t now = clock_.nowMs();
    int pick = 0;
    for (int t = 1; t <= kCount; ++t) {
      const Slot& s = slots_[static_cast<std::size_t>(t - 1)];
      if (done[static_cast<std::size_t>(t - 1)] || s.ticking || s.intervalMs <= 0 || s.dueMs > now)
        continue;
      if (pick == 0 || s.dueMs < slots_[static_cast<std::size_t>(pick - 1)].dueMs) pick = t;
    }
    if (pick == 0) return;
    done[static_cast<std::size_t>(pick - 1)] = true;
    Slot& s = slots_[static_cast<std::size_t>(pick - 1)];
    // The next tick keeps the cadence; ticks missed meanwhile are not made up.
    const int64_t missed = (now - s.dueMs) / s.intervalMs;
    s.dueMs += (missed + 1) * s.intervalMs;
    s.ticking = true;
    for (std::size_t i = 0; i < s.ticks.size(); ++i) s.ticks[i]();
    s.ticking = false;
  }
}

}  // namespace tool::core
