#pragma once

// Where the controls of the main window lie in a window of any size from the smallest one up.
// At the designed size every control is at its designed place. A larger window gives its extra
// width to the left column (tree, general parameters, KNX LED, log) and its extra height to the
// tree and the log, half each; a smaller one (down to kSmallestWindow) takes the height from the
// tree. The right column (the item panel, the installation-wide boxes) keeps its size and moves
// with the right edge, the bottom bar with the bottom edge; the group matrix grows with the
// height. Each control follows the window by its row's `Anchor` (Controls.h).

#include "tool/core/Controls.h"

namespace tool::core {

struct WindowSize {
  int width = 0, height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

inline constexpr WindowSize kDesignedWindow{648, 736};
// The smallest window in which nothing overlaps: the bottom bar just below the item panel and
// the parameter panels, the tree 200 pixels high.
inline constexpr WindowSize kSmallestWindow{648, 586};

// How much the window's extra size moves and stretches the anchors.
struct WindowStretch {
  int width = 0;   // extra width of the left column
  int height = 0;  // extra height, tree and log together
  int tree = 0;    // extra height of the tree
  int log = 0;     // extra height of the log
};
WindowStretch StretchOf(WindowSize size);

// The place of the control `row` whose designed place (the table's, or one a layout of the core
// has set) is `designed`, in a window of `size`. A size below kSmallestWindow is taken as that.
Geometry Placed(const ControlRow& row, Geometry designed, WindowSize size);

}  // namespace tool::core
