#include "tool/core/ControlEvents.h"

#include <stdexcept>
#include <string>

namespace tool::core {

// The handler is moved into the table; clang-tidy 14 does not see the move through try_emplace.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void ControlEvents::on(Control control, ControlEvent event, Handler handler) {
  auto [it, fresh] = handlers_.try_emplace({control, event}, std::move(handler));
  if (!fresh)
    throw std::logic_error("control '" + std::string(control.name()) +
                           "' wired twice for one event");
}

void ControlEvents::onClick(Control control, std::function<void()> handler) {
  on(control, ControlEvent::Click, [h = std::move(handler)](int, int) { h(); });
}

void ControlEvents::onChange(Control control, std::function<void()> handler) {
  on(control, ControlEvent::Change, [h = std::move(handler)](int, int) { h(); });
}

void ControlEvents::onKeyUp(Control control, std::function<void(int)> handler) {
  on(control, ControlEvent::KeyUp, [h = std::move(handler)](int vk, int) { h(vk); });
}

void ControlEvents::onCellClick(Control control, std::function<void(int, int)> handler) {
  on(control, ControlEvent::CellClick, std::move(handler));
}

bool ControlEvents::raise(Control control, ControlEvent event, int a, int b) const {
  auto it = handlers_.find({control, event});
  if (it == handlers_.end()) return false;
  // A copy: a handler may wire further handlers while it runs.
  const Handler h = it->second;
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  };
  {
    const Depth running(depth_);
    h(a, b);
  }
  if (depth_ == 0 && after_) after_();
  return true;
}

bool ControlEvents::wired(Control control, ControlEvent event) const {
  return handlers_.count({control, event}) > 0;
}

std::vector<std::pair<Control, ControlEvent>> ControlEvents::wiredEvents() const {
  std::vector<std::pair<Control, ControlEvent>> all;
  for (const auto& [key, handler] : handlers_) all.push_back(key);
  return all;
}

}  // namespace tool::core
