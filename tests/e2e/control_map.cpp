// Prints where each control of the main window lies, in the window's own coordinates, so that a
// test driving the real window with the mouse (the X server end-to-end test) clicks the controls
// themselves: one line "NAME LEFT TOP WIDTH HEIGHT" per row of the control table, the parents'
// offsets added. Panel1 is shown where the window puts it at creation (the channel open), the
// parameter and emergency panels where they open. A last line "GridGruposCells NODE GROUP ROW"
// gives the group matrix's node column, group column and row in the window's own pixels.
//
//   osmer_control_map [WIDTH HEIGHT [SCALE]]
//
// WIDTH and HEIGHT: the window's size in the screen's pixels (default the designed size at
// scale 1); SCALE: the scale factor the window runs at (QT_SCALE_FACTOR). The places are those
// of a window of that size, laid out as it lays itself out, in the screen's pixels.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tool/core/Controls.h"
#include "tool/core/WindowLayout.h"

namespace {

using tool::core::Control;
using tool::core::Geometry;
using tool::core::WindowSize;
namespace ctl = tool::ctl;

struct Place {
  Control control;
  int left, top;
};
constexpr Place kPlaced[] = {
    {ctl::TreePanel, 0, 32}, {ctl::DeviceParametersPanel, 8, 34}, {ctl::EmergencyPanel, 8, 32}};

Geometry Placed(const tool::core::ControlRow& row, WindowSize size) {
  Geometry g = row.geometry;
  for (const Place& p : kPlaced) {
    if (row.control == p.control) {
      g.left = p.left;
      g.top = p.top;
    }
  }
  return tool::core::Placed(row, g, size);
}

Geometry Absolute(const tool::core::ControlRow& row, WindowSize size) {
  Geometry g = Placed(row, size);
  for (const tool::core::ControlRow* p = &tool::core::Row(*row.parent);
       p->kind != tool::core::ControlKind::Window; p = &tool::core::Row(*p->parent)) {
    const Geometry pg = Placed(*p, size);
    g.left += pg.left;
    g.top += pg.top;
  }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1;
  WindowSize size = tool::core::kDesignedWindow;
  if (argc >= 3) {
    if (argc >= 4) scale = std::atof(argv[3]);
    if (scale <= 0) {
      std::fprintf(stderr, "usage: osmer_control_map [WIDTH HEIGHT [SCALE]]\n");
      return 2;
    }
    size = {static_cast<int>(std::lround(std::atoi(argv[1]) / scale)),
            static_cast<int>(std::lround(std::atoi(argv[2]) / scale))};
  }
  auto px = [scale](int logical) { return static_cast<int>(std::lround(logical * scale)); };
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    if (row.kind == tool::core::ControlKind::Window) continue;
    const Geometry g = Absolute(row, size);
    std::printf("%.*s %d %d %d %d\n", static_cast<int>(row.name().size()), row.name().data(),
                px(g.left), px(g.top), px(g.width), px(g.height));
  }
  // The group matrix's cells, in the window's own pixels: the node column, a group column, a row.
  std::printf("GridGruposCells %d %d %d\n", tool::core::kMatrixNodeColumnWidth,
              tool::core::kMatrixColumnWidth, tool::core::kMatrixRowHeight);
  return 0;
}
