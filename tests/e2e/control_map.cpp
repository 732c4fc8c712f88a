// Prints where each control of the main window lies, in the window's own coordinates, so that a
// test driving the real window with the mouse (the X server end-to-end test) clicks the controls
// themselves: one line "NAME LEFT TOP WIDTH HEIGHT" per row of the control table, the parents'
// offsets added. Panel1 is shown where the window puts it at creation (the channel open), the
// parameter and emergency panels where they open.
#include <cstdio>
#include <string>

#include "tool/core/Controls.h"

namespace {

struct Place {
  const char* name;
  int left, top;
};
constexpr Place kPlaced[] = {{"Panel1", 0, 32}, {"Dimmer", 8, 34}, {"Emergencia", 8, 32}};

tool::core::Geometry Placed(const tool::core::ControlRow& row) {
  tool::core::Geometry g = row.geometry;
  for (const Place& p : kPlaced) {
    if (row.name == p.name) {
      g.left = p.left;
      g.top = p.top;
    }
  }
  return g;
}

tool::core::Geometry Absolute(const tool::core::ControlRow& row) {
  tool::core::Geometry g = Placed(row);
  for (const tool::core::ControlRow* p = tool::core::FindControl(row.parent);
       p != nullptr && p->kind != tool::core::ControlKind::Window;
       p = tool::core::FindControl(p->parent)) {
    const tool::core::Geometry pg = Placed(*p);
    g.left += pg.left;
    g.top += pg.top;
  }
  return g;
}

}  // namespace

int main() {
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    if (row.kind == tool::core::ControlKind::Window) continue;
    const tool::core::Geometry g = Absolute(row);
    std::printf("%s %d %d %d %d\n", row.name.c_str(), g.left, g.top, g.width, g.height);
  }
  return 0;
}
