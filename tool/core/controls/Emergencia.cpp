// The emergency panel `Emergencia`: opened over the parameter panel for an emergency unit. The
// grid of the unit's values on the left, the three test commands on the right, "Close" below.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection EmergenciaControls() {
  return {
      Hidden(GroupBox(ctl::Emergencia, ctl::TForm1, "Emergency Parameters", {8, 32, 632, 500})),
      Label(ctl::Label42, ctl::Emergencia, "DALI Emergency Balast (A0)", {12, 20, 300, 17}),
      // Two columns of 180 and fifteen rows of 16, and the grid's frame.
      Grid(ctl::StringGrid2, ctl::Emergencia, 2, 15, {12, 42, 362, 242}),
      Button(ctl::Button22, ctl::Emergencia, "Start Function Test", {392, 42, 160, 25}),
      Button(ctl::Button24, ctl::Emergencia, "Start Duration Test", {392, 74, 160, 25}),
      Button(ctl::Button23, ctl::Emergencia, "Stop Test", {392, 106, 160, 25}),
      // What the last test command was and where it went (the log is hidden behind the panel).
      Label(ctl::LabelEmergencyTest, ctl::Emergencia, "", {392, 140, 228, 17}),
      Button(ctl::Button25, ctl::Emergencia, "Close", {530, 464, 90, 25}),
  };
}

}  // namespace tool::core
