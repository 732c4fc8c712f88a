#pragma once

#include <string_view>

namespace tool {

// Buttons of a "Caution" box and the answer the user gave. Return takes the box's default
// answer, Escape and the box's close button its escape answer (ReturnAnswer, EscapeAnswer).
enum class BoxButtons {
  Ok,        // OK alone: OK however the box is closed
  OkCancel,  // Return OK; Escape Cancel
  YesNo,     // Return Yes; Escape No
  // Yes, No and Cancel: Return Yes; Escape and the close box Cancel, which takes back what led
  // to the question (the close of the window that asks "Save changes?").
  YesNoCancel,
  // Yes and No for a question whose Yes throws work away (a deletion, leaving without saving):
  // Return takes No, as Escape does, so a key pressed out of habit loses nothing.
  YesNoDestructive,
  // A question asked once per gear: Yes and No, and "Yes to all" and "No to all", which answer
  // the rest of the same question as well. Return Yes; Escape No.
  YesNoAll,
  // The same for a question whose Yes throws work away: Return takes No.
  YesNoAllDestructive,
};
enum class BoxAnswer { Ok, Cancel, Yes, No, YesToAll, NoToAll };

// The answer Return gives.
constexpr BoxAnswer ReturnAnswer(BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok:
    case BoxButtons::OkCancel:
      return BoxAnswer::Ok;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel:
    case BoxButtons::YesNoAll:
      return BoxAnswer::Yes;
    case BoxButtons::YesNoDestructive:
    case BoxButtons::YesNoAllDestructive:
      return BoxAnswer::No;
  }
  return BoxAnswer::No;
}

// The answer Escape and the box's close button give: the one that changes nothing.
constexpr BoxAnswer EscapeAnswer(BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok:
      return BoxAnswer::Ok;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel:
      return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoDestructive:
    case BoxButtons::YesNoAll:
    case BoxButtons::YesNoAllDestructive:
      return BoxAnswer::No;
  }
  return BoxAnswer::No;
}

// Whether the box has a button for the answer.
constexpr bool Offers(BoxButtons b, BoxAnswer a) {
  switch (b) {
    case BoxButtons::Ok:
      return a == BoxAnswer::Ok;
    case BoxButtons::OkCancel:
      return a == BoxAnswer::Ok || a == BoxAnswer::Cancel;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoDestructive:
      return a == BoxAnswer::Yes || a == BoxAnswer::No;
    case BoxButtons::YesNoCancel:
      return a == BoxAnswer::Yes || a == BoxAnswer::No || a == BoxAnswer::Cancel;
    case BoxButtons::YesNoAll:
    case BoxButtons::YesNoAllDestructive:
      return a == BoxAnswer::Yes || a == BoxAnswer::No || a == BoxAnswer::YesToAll ||
             a == BoxAnswer::NoToAll;
  }
  return false;
}

// Yes, or "Yes to all".
constexpr bool IsYes(BoxAnswer a) {
  return a == BoxAnswer::Yes || a == BoxAnswer::YesToAll;
}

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
  // Shows the progress bar state that the core keeps.
  virtual void showProgress(bool visible, int position) = 0;
};

// The shared window operations that the lower layers (the block load) trigger. The tool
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
};

}  // namespace tool
