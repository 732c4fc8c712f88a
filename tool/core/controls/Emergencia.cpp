// The emergency panel `Emergencia`: opened over the parameter panel for an emergency unit. The
// grid of the unit's values on the left, the three test commands on the right, "Close" below.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection EmergenciaControls() {
  return {
      Hidden(GroupBox("Emergencia", "TForm1", "Emergency Parameters", {8, 32, 632, 500})),
      Label("Label42", "Emergencia", "DALI Emergency Balast (A0)", {12, 20, 300, 17}),
      // Two columns of 180 and fifteen rows of 16, and the grid's frame.
      Grid("StringGrid2", "Emergencia", 2, 15, {12, 42, 362, 242}),
      Button("Button22", "Emergencia", "Start Function Test", {392, 42, 160, 25}),
      Button("Button24", "Emergencia", "Start Duration Test", {392, 74, 160, 25}),
      Button("Button23", "Emergencia", "Stop Test", {392, 106, 160, 25}),
      // What the last test command was and where it went (the log is hidden behind the panel).
      Label("LabelEmergencyTest", "Emergencia", "", {392, 140, 228, 17}),
      Button("Button25", "Emergencia", "Close", {530, 464, 90, 25}),
  };
}

}  // namespace tool::core
