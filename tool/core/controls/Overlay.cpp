// Panels that open over all others, so they come last: the Add Node and Add Group panels and
// "Cancel Operation" over the Cancel button.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection OverlayControls() {
  return {
      Hidden(GroupBox(ctl::GrupoNodeSelection, ctl::TForm1, "", {198, 240, 200, 112})),
      Label(ctl::LabelNodeSelection, ctl::GrupoNodeSelection, "Add Node", {10, 8, 120, 17}),
      ComboBox(ctl::ComboBoxNodeSelection, ctl::GrupoNodeSelection, {10, 30, 80, 22}),
      ComboBox(ctl::ComboBoxType, ctl::GrupoNodeSelection, {100, 30, 90, 22}, "Balast\nEmergency"),
      Button(ctl::NodeSel_OK, ctl::GrupoNodeSelection, "OK", {10, 72, 84, 25}),
      Button(ctl::NodeSel_Cancel, ctl::GrupoNodeSelection, "Cancel", {106, 72, 84, 25}),

      Hidden(GroupBox(ctl::GrupoAddGrupo, ctl::TForm1, "", {198, 240, 200, 112})),
      Label(ctl::LabelAddGrupo, ctl::GrupoAddGrupo, "Add Group", {10, 8, 120, 17}),
      ComboBox(ctl::ComboBoxGrupo, ctl::GrupoAddGrupo, {10, 30, 80, 22}),
      Button(ctl::GrupoSel_OK, ctl::GrupoAddGrupo, "OK", {10, 72, 84, 25}),
      Button(ctl::GrupoSel_Cancel, ctl::GrupoAddGrupo, "Cancel", {106, 72, 84, 25}),

      Anchored(Anchor::BottomRight, Hidden(Button(ctl::ButtonCancelOperation, ctl::TForm1,
                                                  "Cancel Operation", {532, 708, 110, 25}))),
  };
}

}  // namespace tool::core
