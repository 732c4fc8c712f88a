// The device parameter panel `Dimmer`: opened over Panel1 and Memo1 for the selected device.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection DimmerControls() {
  return {
      Hidden(GroupBox("Dimmer", "TForm1", "Device DALI Parameters", {4, 32, 640, 500})),
      Label("Label21", "Dimmer", "DALI (A0)", {10, 20, 200, 17}),
      Grid("StringGrid1", "Dimmer", 2, 8, {10, 44, 300, 200}),
      GroupBox("group12", "Dimmer", "", {10, 252, 300, 90}),
      Slider("TrackBar1", "group12", {10, 24, 200, 24}),
      Label("Label20", "group12", "0", {220, 28, 60, 17}),
      Button("Button16", "group12", "Send Command", {10, 56, 110, 25}),
      Button("Cerrar", "Dimmer", "Close", {540, 464, 90, 25}),
      Hidden(Button("BotonEmergencia", "Dimmer", "Emergency Parameters", {380, 464, 150, 25})),
  };
}

}  // namespace tool::core
