// The broadcast test box `GroupBox1` ("Test Installation") inside the all-devices panel: the two
// broadcast buttons and the broadcast dimming slider (0..254, a tick every 25).
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection TestInstallationControls() {
  return {
      GroupBox(ctl::GroupBox1, ctl::GroupDALILight, "Test Installation", {8, 20, 356, 150}),
      Button(ctl::Button20, ctl::GroupBox1, "Broadcast Maximum Level", {12, 24, 160, 25}),
      Button(ctl::Button21, ctl::GroupBox1, "Broasdcast Off", {184, 24, 160, 25}),
      Slider(ctl::TrackBar2, ctl::GroupBox1, {12, 70, 332, 32}),
  };
}

}  // namespace tool::core
