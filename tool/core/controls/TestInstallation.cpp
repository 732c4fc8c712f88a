// The broadcast test box `GroupBox1` ("Test Installation") inside the all-devices panel: the two
// broadcast buttons and the broadcast dimming slider (0..254, a tick every 25).
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection TestInstallationControls() {
  return {
      GroupBox("GroupBox1", "GroupDALILight", "Test Installation", {8, 20, 356, 150}),
      Button("Button20", "GroupBox1", "Broadcast Maximum Level", {12, 24, 160, 25}),
      Button("Button21", "GroupBox1", "Broasdcast Off", {184, 24, 160, 25}),
      Slider("TrackBar2", "GroupBox1", {12, 70, 332, 32}),
  };
}

}  // namespace tool::core
