// The group membership grid `GridGrupos` of the all-groups panel: row 1 + n is node n, column
// 1 + g is group g; row 0 and column 0 hold the headers.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection GroupMatrixControls() {
  return {
      Anchored(Anchor::Tall, Grid(ctl::GridGrupos, ctl::GroupDALIGroup, 17, 65, {2, 18, 368, 614})),
  };
}

}  // namespace tool::core
