// Panels that open over all others, so they come last: the Add Node and Add Group panels and
// "Cancel Operation" over the Cancel button.
#include "tool/core/Controls.h"

namespace tool::core {

ControlSection OverlayControls() {
  return {
      Hidden(GroupBox("GrupoNodeSelection", "TForm1", "", {198, 240, 200, 112})),
      Label("LabelNodeSelection", "GrupoNodeSelection", "Add Node", {10, 8, 120, 17}),
      ComboBox("ComboBoxNodeSelection", "GrupoNodeSelection", {10, 30, 80, 22}),
      ComboBox("ComboBoxType", "GrupoNodeSelection", {100, 30, 90, 22}, "Balast\nEmergency"),
      Button("NodeSel_OK", "GrupoNodeSelection", "OK", {10, 72, 84, 25}),
      Button("NodeSel_Cancel", "GrupoNodeSelection", "Cancel", {106, 72, 84, 25}),

      Hidden(GroupBox("GrupoAddGrupo", "TForm1", "", {198, 240, 200, 112})),
      Label("LabelAddGrupo", "GrupoAddGrupo", "Add Group", {10, 8, 120, 17}),
      ComboBox("ComboBoxGrupo", "GrupoAddGrupo", {10, 30, 80, 22}),
      Button("GrupoSel_OK", "GrupoAddGrupo", "OK", {10, 72, 84, 25}),
      Button("GrupoSel_Cancel", "GrupoAddGrupo", "Cancel", {106, 72, 84, 25}),

      Anchored(Anchor::BottomRight, Hidden(Button("ButtonCancelOperation", "TForm1",
                                                  "Cancel Operation", {532, 708, 110, 25}))),
  };
}

}  // namespace tool::core
