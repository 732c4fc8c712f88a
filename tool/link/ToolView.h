#pragma once

#include <string_view>

namespace tool {

// Buttons of a "Caution" box and the answer the user gave.
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// What the core of the tool asks its window to show. The Qt main window implements it; tests use
// a scripted view that answers questions from a list and records every call. A view only shows
// and asks: it never calls back into the core (the commands below are the core's own).
class ToolView {
 public:
  virtual ~ToolView() = default;

  // Appends one line to the log (Memo1).
  virtual void log(std::string_view line) = 0;
  // Brings the window to the front and shows a modal box titled "Caution".
  virtual BoxAnswer ask(std::string_view text, BoxButtons buttons) = 0;
  // Shows or hides "Cancel Operation" (over the Cancel button).
  virtual void showCancelOperation(bool visible) = 0;
  // Lets the window run its pending events (clicks, repaints) between two exchanges.
  virtual void processEvents() = 0;
  // Shows the progress bar state that the core keeps.
  virtual void showProgress(bool visible, int position) = 0;
};

// The shared window operations that the lower layers (transaction, block load) trigger. The tool
// core implements them over its own state; the window is not involved, so no call goes from the
// core through the window back into the core.
class ToolCommands {
 public:
  virtual ~ToolCommands() = default;

  // Rebuilds the device tree from the table.
  virtual void rebuildTree() = 0;
  // The enable set of long operations.
  virtual void disableAll() = 0;
  virtual void enableAll() = 0;
  // Disconnect and connect again after a lost ETS link. True when the tool is online again.
  virtual bool reconnect() = 0;
};

}  // namespace tool
