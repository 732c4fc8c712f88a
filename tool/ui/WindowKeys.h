#pragma once

// What Return and Escape do in the main window, by the control that has the focus. Only a key
// that the focused control leaves alone reaches the window (an open list takes Return for its
// item, a button takes Space); the window then clicks the button named here, or nothing.
//
// - A push button: Return clicks it; Escape is Cancel (Button36).
// - The Add Node and Add Group panels: Return is the panel's OK, Escape its Cancel, wherever the
//   focus is in the panel.
// - The address edit DirDali: Return is Apply (Button4); Escape nothing.
// - Any other edit, list, grid, the tree and the log: nothing. Typing a value and confirming it
//   never reaches O.K. or Cancel; a scene level is stored as it is typed, as leaving the field
//   stores it, and leaving the field sends nothing.
// - Anything else (a check box, a slider, the window itself): Return is O.K. (Button35), the
//   window's default button; Escape is Cancel (Button36), which asks before it throws changes
//   away.

#include <optional>

#include "tool/core/ControlIds.h"

namespace tool::ui {

enum class WindowKey { Return, Escape };

// The button the key clicks with the focus on `focused` (none: the window itself), or none.
std::optional<tool::core::Control> WindowKeyTarget(WindowKey key,
                                                   std::optional<tool::core::Control> focused);

}  // namespace tool::ui
