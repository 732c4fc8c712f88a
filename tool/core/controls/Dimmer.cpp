// The device parameter panel `Dimmer`: opened over Panel1 and Memo1 for the selected device. On
// the left the parameter grid and the slider box `group12`; on the right the Status box and the
// "Check Configuration" box `Test`; "Emergency Parameters" and "Close" along the bottom.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection DimmerControls() {
  ControlSection s{
      Hidden(GroupBox("Dimmer", "TForm1", "Device DALI Parameters", {8, 32, 632, 500})),
      Label("Label21", "Dimmer", "DALI (A0)", {12, 20, 240, 17}),
      Grid("StringGrid1", "Dimmer", 2, 8, {12, 42, 300, 172}),
      GroupBox("group12", "Dimmer", "", {12, 222, 300, 92}),
      Slider("TrackBar1", "group12", {10, 24, 200, 24}),
      Label("Label20", "group12", "0", {220, 28, 60, 17}),
      Button("Button16", "group12", "Send Command", {10, 58, 110, 25}),

      // The Status box: a caption and a value per row of the status byte.
      GroupBox("GroupBox4", "Dimmer", "Status", {324, 42, 296, 182}),
  };
  const char* captions[] = {"Ready",        "Lamp on",      "Lamp Failure",    "Limit violation",
                            "Scene active", "Reset values", "Address missing", "Power On Level"};
  const char* values[] = {"Label11", "Label12", "Label13", "Label14",
                          "Label15", "Label16", "Label18", "Label19"};
  for (int i = 0; i < 8; ++i) {
    const int top = 20 + i * 20;
    s.push_back(
        Label("Label" + std::to_string(3 + i), "GroupBox4", captions[i], {12, top, 150, 17}));
    s.push_back(Label(values[i], "GroupBox4", "", {180, top, 80, 17}));
  }

  ControlRow rest[] = {
      // "Check Configuration": one command per button, and the scene recall list.
      GroupBox("Test", "Dimmer", "Check Configuration", {324, 230, 296, 226}),
      Button("Button7", "Test", "Off", {10, 20, 134, 25}),
      Button("Button10", "Test", "Maximum Level", {152, 20, 134, 25}),
      Button("Button8", "Test", "Dim brighter", {10, 50, 134, 25}),
      Button("Button9", "Test", "Dim darker", {152, 50, 134, 25}),
      Button("Button11", "Test", "Step Brighter", {10, 80, 134, 25}),
      Button("Button12", "Test", "Step Darker", {152, 80, 134, 25}),
      Button("Button13", "Test", "Minimum level", {10, 110, 134, 25}),
      Button("Button15", "Test", "Step darker - Off", {152, 110, 134, 25}),
      Button("Button14", "Test", "Minimu level + Step brighter", {10, 140, 276, 25}),
      ComboBox("ComboBox1", "Test", {10, 178, 276, 22}),

      Hidden(Button("BotonEmergencia", "Dimmer", "Emergency Parameters", {12, 464, 160, 25})),
      Button("Cerrar", "Dimmer", "Close", {530, 464, 90, 25}),
  };
  for (ControlRow& r : rest) s.push_back(std::move(r));
  return s;
}

}  // namespace tool::core
