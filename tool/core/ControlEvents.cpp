/*
 * Keeps a table of handlers keyed by control name and event, and runs the matching one when that
 * event is raised. The typed registration methods wrap their callback in the common two-integer
 * form where needed and hand it to on, which throws on bad wiring. raise later looks the pair up
 * and returns whether a handler was found.
 */
#include "tool/core/ControlEvents.h"

#include <stdexcept>

#include "tool/core/Controls.h"

namespace tool::core {

// The handler is moved into the table; clang-tidy 14 does not see the move through try_emplace.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void ControlEvents::on(std::string_view control, ControlEvent event, Handler handler) {
  if (FindControl(control) == nullptr)
    throw std::logic_error("no control '" + std::string(control) + "' to wire");
  // For a pair already wired, try_emplace keeps the first handler, so the throw below leaves the
  // table unchanged.
  auto [it, fresh] = handlers_.try_emplace({std::string(control), event}, std::move(handler));
  if (!fresh)
    throw std::logic_error("control '" + std::string(control) + "' wired twice for one event");
}

void ControlEvents::onClick(std::string_view control, std::function<void()> handler) {
  on(control, ControlEvent::Click, [h = std::move(handler)](int, int) { h(); });
}

void ControlEvents::onChange(std::string_view control, std::function<void()> handler) {
  on(control, ControlEvent::Change, [h = std::move(handler)](int, int) { h(); });
}

void ControlEvents::onKeyUp(std::string_view control, std::function<void(int)> handler) {
  // Only the first integer reaches the handler: raise with a = 13, b = 0 calls it with 13.
  on(control, ControlEvent::KeyUp, [h = std::move(handler)](int vk, int) { h(vk); });
}

void ControlEvents::onCellClick(std::string_view control, std::function<void(int, int)> handler) {
  on(control, ControlEvent::CellClick, std::move(handler));
}

bool ControlEvents::raise(std::string_view control, ControlEvent event, int a, int b) const {
  // The name is not checked against the controls here: an unknown one returns false, like an
  // unwired event.
  auto it = handlers_.find(std::pair<std::string, ControlEvent>(std::string(control), event));
  if (it == handlers_.end()) return false;
  // A copy: a handler may wire further handlers while it runs.
  const Handler h = it->second;
  h(a, b);
  return true;
}

bool ControlEvents::wired(std::string_view control, ControlEvent event) const {
  return handlers_.count(std::pair<std::string, ControlEvent>(std::string(control), event)) > 0;
}

std::vector<std::pair<std::string, ControlEvent>> ControlEvents::wiredEvents() const {
  std::vector<std::pair<std::string, ControlEvent>> all;
  for (const auto& [key, handler] : handlers_) all.push_back(key);
  return all;
}

}  // namespace tool::core
