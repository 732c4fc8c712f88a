#include "tool/core/WindowLayout.h"

#include <algorithm>

namespace tool::core {

WindowStretch StretchOf(WindowSize size) {
  WindowStretch s;
  s.width = std::max(size.width, kSmallestWindow.width) - kDesignedWindow.width;
  s.height = std::max(size.height, kSmallestWindow.height) - kDesignedWindow.height;
  // Growing, the tree and the log share the height; shrinking, the tree gives it (the log keeps
  // its few last lines in view).
  s.tree = s.height >= 0 ? s.height / 2 : s.height;
  s.log = s.height - s.tree;
  return s;
}

Geometry Placed(const ControlRow& row, Geometry designed, WindowSize size) {
  const WindowStretch s = StretchOf(size);
  Geometry g = designed;
  switch (row.anchor) {
    case Anchor::Fixed:
      break;
    case Anchor::Right:
      g.left += s.width;
      break;
    case Anchor::RightTall:
      g.left += s.width;
      g.height += s.height;
      break;
    case Anchor::Tall:
      g.height += s.height;
      break;
    case Anchor::TreeColumn:
      g.width += s.width;
      g.height += s.tree;
      break;
    case Anchor::UnderTreeBar:
      g.top += s.tree;
      break;
    case Anchor::UnderTree:
      g.top += s.tree;
      g.width += s.width;
      break;
    case Anchor::Log:
      g.top += s.tree;
      g.width += s.width;
      g.height += s.log;
      break;
    case Anchor::Bottom:
      g.top += s.height;
      break;
    case Anchor::BottomRight:
      g.left += s.width;
      g.top += s.height;
      break;
    case Anchor::BottomWide:
      g.top += s.height;
      g.width += s.width;
      break;
  }
  return g;
}

}  // namespace tool::core
