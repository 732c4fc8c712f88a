// The broadcast test box `GroupBox1` ("Test Installation") inside the all-devices panel.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection TestInstallationControls() {
  return {
      GroupBox("GroupBox1", "GroupDALILight", "Test Installation", {8, 20, 356, 150}),
  };
}

}  // namespace tool::core
