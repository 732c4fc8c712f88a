// The group membership grid `GridGrupos` of the all-groups panel: row 1 + n is node n, column
// 1 + g is group g; row 0 and column 0 hold the headers.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection GroupMatrixControls() {
  return {
      Grid("GridGrupos", "GroupDALIGroup", 17, 65, {6, 18, 360, 614}),
  };
}

}  // namespace tool::core
