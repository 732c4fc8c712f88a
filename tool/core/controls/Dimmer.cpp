// The device parameter panel `Dimmer`: opened over Panel1 and Memo1 for the selected device. On
// the left the parameter grid and the slider box `group12`; on the right the Status box and the
// "Check Configuration" box `Test`; "Emergency Parameters" and "Close" along the bottom.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection DimmerControls() {
  ControlSection s{
      Hidden(GroupBox(ctl::Dimmer, ctl::TForm1, "Device DALI Parameters", {8, 32, 632, 500})),
      Label(ctl::Label21, ctl::Dimmer, "DALI (A0)", {12, 20, 240, 17}),
      Grid(ctl::StringGrid1, ctl::Dimmer, 2, 8, {12, 42, 300, 172}),
      GroupBox(ctl::group12, ctl::Dimmer, "", {12, 222, 300, 92}),
      Slider(ctl::TrackBar1, ctl::group12, {10, 24, 200, 24}),
      Label(ctl::Label20, ctl::group12, "0", {220, 28, 60, 17}),
      Button(ctl::Button16, ctl::group12, "Send Command", {10, 58, 110, 25}),

      // The Status box: a caption and a value per row of the status byte.
      GroupBox(ctl::GroupBox4, ctl::Dimmer, "Status", {324, 42, 296, 182}),
  };
  const char* captions[] = {"Ready",        "Lamp on",      "Lamp Failure",    "Limit violation",
                            "Scene active", "Reset values", "Address missing", "Power On Level"};
  for (int i = 0; i < 8; ++i) {
    const int top = 20 + i * 20;
    s.push_back(Label(ctl::StatusCaption(i), ctl::GroupBox4, captions[i], {12, top, 150, 17}));
    s.push_back(Label(ctl::StatusValue(i), ctl::GroupBox4, "", {180, top, 80, 17}));
  }

  ControlRow rest[] = {
      // "Check Configuration": one command per button, and the scene recall list.
      GroupBox(ctl::Test, ctl::Dimmer, "Check Configuration", {324, 230, 296, 226}),
      Button(ctl::Button7, ctl::Test, "Off", {10, 20, 134, 25}),
      Button(ctl::Button10, ctl::Test, "Maximum Level", {152, 20, 134, 25}),
      Button(ctl::Button8, ctl::Test, "Dim brighter", {10, 50, 134, 25}),
      Button(ctl::Button9, ctl::Test, "Dim darker", {152, 50, 134, 25}),
      Button(ctl::Button11, ctl::Test, "Step Brighter", {10, 80, 134, 25}),
      Button(ctl::Button12, ctl::Test, "Step Darker", {152, 80, 134, 25}),
      Button(ctl::Button13, ctl::Test, "Minimum level", {10, 110, 134, 25}),
      Button(ctl::Button15, ctl::Test, "Step darker - Off", {152, 110, 134, 25}),
      Button(ctl::Button14, ctl::Test, "Minimu level + Step brighter", {10, 140, 276, 25}),
      ComboBox(ctl::ComboBox1, ctl::Test, {10, 178, 276, 22}),

      Hidden(Button(ctl::BotonEmergencia, ctl::Dimmer, "Emergency Parameters", {12, 464, 160, 25})),
      Button(ctl::Cerrar, ctl::Dimmer, "Close", {530, 464, 90, 25}),
  };
  for (ControlRow& r : rest) s.push_back(std::move(r));
  return s;
}

}  // namespace tool::core
