#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tool::core {

// The events of the window's controls and the handlers that answer them. A unit of the tool
// (the window's own flows, commissioning, device operations) wires its handlers here by control
// name; the Qt window and the strict test form raise the events. No central class lists them.
//
// Every control name must be in the control table and one event of one control has one handler:
// wiring an unknown name, or a second handler to the same event, is a programming fault and
// throws std::logic_error (at start, so a misspelled name never reaches a user).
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
  void on(std::string_view control, ControlEvent event, Handler handler);
  // The usual shapes.
  void onClick(std::string_view control, std::function<void()> handler);
  void onChange(std::string_view control, std::function<void()> handler);
  void onKeyUp(std::string_view control, std::function<void(int virtualKey)> handler);
  void onCellClick(std::string_view control, std::function<void(int column, int row)> handler);

  // Raises an event; true when a handler ran. Unwired events do nothing, as in the form.
  bool raise(std::string_view control, ControlEvent event, int a = 0, int b = 0) const;
  bool click(std::string_view control) const { return raise(control, ControlEvent::Click); }
  bool change(std::string_view control) const { return raise(control, ControlEvent::Change); }

  bool wired(std::string_view control, ControlEvent event) const;
  // Every wired event, by control name.
  std::vector<std::pair<std::string, ControlEvent>> wiredEvents() const;

 private:
  std::map<std::pair<std::string, ControlEvent>, Handler, std::less<>> handlers_;
};

}  // namespace tool::core
