#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "tool/core/ControlIds.h"

namespace tool::core {

// The events of the window's controls and the handlers that answer them. A unit of the tool
// (the window's own flows, commissioning, device operations) wires its handlers here by control
// identity (`ctl::Name`); the Qt window and the strict test form raise the events. No central
// class lists them.
//
// One event of one control has one handler: a second handler to the same event is a
// programming fault and throws std::logic_error (at start, so it never reaches a user).
enum class ControlEvent {
  Click,     // a button was clicked, a check box changed its state, the tree was clicked
  Change,    // an edit's text changed, the user picked a list item, a slider moved
  DblClick,  // the tree was double-clicked
  MouseUp,   // the mouse was released over the tree
  KeyUp,     // a key was released (argument: the virtual-key code)
  CellClick  // a grid cell was clicked (arguments: column, row)
};

class ControlEvents {
 public:
  using Handler = std::function<void(int a, int b)>;

  // Wires one event of one control.
  void on(Control control, ControlEvent event, Handler handler);
  // The usual shapes.
  void onClick(Control control, std::function<void()> handler);
  void onChange(Control control, std::function<void()> handler);
  void onKeyUp(Control control, std::function<void(int virtualKey)> handler);
  void onCellClick(Control control, std::function<void(int column, int row)> handler);

  // Raises an event; true when a handler ran. Unwired events do nothing, as in the form.
  bool raise(Control control, ControlEvent event, int a = 0, int b = 0) const;
  bool click(Control control) const { return raise(control, ControlEvent::Click); }
  bool change(Control control) const { return raise(control, ControlEvent::Change); }

  // Runs after each handler that no other handler raised (a handler's own setText raises the
  // edit's Change inside it): once per user action, when it has been answered.
  void setAfterEvents(std::function<void()> after) { after_ = std::move(after); }

  bool wired(Control control, ControlEvent event) const;
  // Every wired event.
  std::vector<std::pair<Control, ControlEvent>> wiredEvents() const;

 private:
  std::map<std::pair<Control, ControlEvent>, Handler> handlers_;
  std::function<void()> after_;
  mutable int depth_ = 0;  // handlers running
};

}  // namespace tool::core
