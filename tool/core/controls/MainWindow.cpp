// The main window's own controls: top bar, tree panel, general parameters, KNX LED, log, item
// panel, installation-wide boxes, bottom bar and the hidden controls.
#include <string>

#include "tool/core/Controls.h"
#include "tool/core/Texts.h"

namespace tool::core {

ControlSection MainWindowControls() {
  constexpr Control W = ctl::TForm1;
  ControlSection s{
      // Top bar.
      Button(ctl::DALI_Plug, W, "Connect", {8, 4, 92, 25}),
      Shape(ctl::LedConnect, W, kRed, {106, 9, 16, 16}),
      Label(ctl::LabelMode, W, std::string(text::kModeOfflineStart), {128, 8, 96, 17}),
      Hidden(Button(ctl::Detect, W, "Detect", {228, 4, 70, 25})),
      Hidden(Button(ctl::Reset, W, "New Initialization", {302, 4, 120, 25})),
      Hidden(Button(ctl::Expand, W, "System Extension", {426, 4, 120, 25})),
      Anchored(Anchor::Right,
               Label(ctl::Label46, W, std::string(text::kVersion), {590, 8, 52, 17})),

      // Left panel: the tree and its buttons.
      Anchored(Anchor::TreeColumn, Panel(ctl::Panel1, W, {4, 32, 266, 392})),
      Anchored(Anchor::TreeColumn,
               Of(ControlKind::Tree, ctl::TreeView1, ctl::Panel1, {4, 4, 258, 350})),
      Anchored(Anchor::UnderTreeBar,
               Button(ctl::AddNode, ctl::Panel1, "Add Node", {4, 360, 82, 25})),
      Anchored(Anchor::UnderTreeBar,
               Button(ctl::AddGroup, ctl::Panel1, "Add Group", {92, 360, 82, 25})),
      Anchored(Anchor::UnderTreeBar,
               Button(ctl::Delete, ctl::Panel1, "Delete", {180, 360, 82, 25})),

      // General parameters and the KNX LED.
      Anchored(Anchor::UnderTree,
               GroupBox(ctl::GrupoParametrosGenerales, W, "General parameters", {4, 428, 266, 52})),
      Label(ctl::LabelComboPar6, ctl::GrupoParametrosGenerales, "Cyclical transmission of feedback",
            {8, 22, 186, 17}),
      ComboBox(ctl::ComboPar6, ctl::GrupoParametrosGenerales, {194, 20, 64, 22}),
      Anchored(Anchor::UnderTree,
               GroupBox(ctl::GrupoLocalizaKNX, W, "KNX Led on/off", {4, 484, 266, 52})),
      Shape(ctl::ShapeProgMode, ctl::GrupoLocalizaKNX, kSilver, {12, 22, 18, 18}),
      Button(ctl::On_KNX, ctl::GrupoLocalizaKNX, "On", {44, 18, 90, 25}),
      Button(ctl::Off_KNX, ctl::GrupoLocalizaKNX, "Off", {142, 18, 90, 25}),

      // Log.
      Anchored(Anchor::Log, Of(ControlKind::Memo, ctl::Memo1, W, {4, 540, 266, 120})),
      Anchored(Anchor::Bottom, Button(ctl::Clear, W, "Clear log", {4, 664, 80, 25})),

      // Item panel.
      Anchored(Anchor::Right, Hidden(Panel(ctl::EditNodo, W, {272, 32, 372, 500}))),
      GroupBox(ctl::GroupBox2, ctl::EditNodo, "Address", {4, 8, 364, 58}),
      Edit(ctl::DirDali, ctl::GroupBox2, "0", {10, 24, 60, 22}),
      Button(ctl::Button4, ctl::GroupBox2, "Apply", {80, 22, 80, 25}),
      // A device that no longer answers: a new gear takes its address and its record.
      Button(ctl::ReplaceDevice, ctl::GroupBox2, "Replace device", {170, 22, 110, 25}),

      GroupBox(ctl::GroupBox3, ctl::EditNodo, "Parameters", {4, 72, 364, 110}),
      Label(ctl::LabelComboPar1, ctl::GroupBox3, "Behavior when switching on ", {8, 20, 170, 17}),
      ComboBox(ctl::ComboPar1, ctl::GroupBox3, {180, 18, 86, 22}),
      Label(ctl::LabelComboPar2, ctl::GroupBox3, "Allow switching on with new brightness value",
            {8, 44, 252, 17}),
      ComboBox(ctl::ComboPar2, ctl::GroupBox3, {260, 42, 64, 22}),
      Label(ctl::LabelComboPar3, ctl::GroupBox3, "Switch on time (s)", {8, 68, 100, 17}),
      ComboBox(ctl::ComboPar3, ctl::GroupBox3, {110, 66, 50, 22}),
      Label(ctl::LabelComboPar4, ctl::GroupBox3, "Switch off time (s)", {174, 68, 110, 17}),
      ComboBox(ctl::ComboPar4, ctl::GroupBox3, {290, 66, 50, 22}),
      Label(ctl::LabelComboPar5, ctl::GroupBox3, "Fade time (s)", {8, 88, 100, 17}),
      ComboBox(ctl::ComboPar5, ctl::GroupBox3, {110, 86, 50, 22}),
      // Beside the fade time, where the caption has the room it needs, below the switch-off list.
      Button(ctl::ButtonDALIParams, ctl::GroupBox3, "Device DALI Parameters", {204, 88, 150, 20}),

      GroupBox(ctl::GroupLocalize, ctl::EditNodo, "Localize", {4, 182, 364, 54}),
      Button(ctl::Button5, ctl::GroupLocalize, "Maximum Level", {10, 20, 104, 25}),
      Button(ctl::Button6, ctl::GroupLocalize, "Off", {124, 20, 104, 25}),
      Button(ctl::Button26, ctl::GroupLocalize, "Blink On", {238, 20, 104, 25}),

      GroupBox(ctl::GroupBox5, ctl::EditNodo, "Member of Group(s)", {4, 240, 364, 252}),
  };
  // Group g, four to a row.
  for (int g = 0; g < 16; ++g)
    s.push_back(CheckBox(ctl::MemberOfGroup(g), ctl::GroupBox5, "Group " + std::to_string(g),
                         {8 + (g % 4) * 88, 18 + (g / 4) * 19, 86, 18}));
  // Scene n: its label and its level.
  for (int n = 0; n < 16; ++n) {
    const int l = 8 + (n % 4) * 88;
    const int t = 98 + (n / 4) * 24;
    // "Scene 15" needs 54 pixels at the form font; a level of three digits fits 32.
    s.push_back(Label(ctl::SceneLabel(n), ctl::GroupBox5, "Scene " + std::to_string(n),
                      {l, t + 2, 54, 17}));
    s.push_back(Edit(ctl::SceneLevelEdit(n), ctl::GroupBox5, "0", {l + 54, t, 32, 21}));
  }
  ControlSection rest{
      Button(ctl::BotonGrupos, ctl::GroupBox5, "Recall Groups", {8, 196, 84, 25}),
      Button(ctl::BotonEnviarGrupos, ctl::GroupBox5, "Send Groups", {96, 196, 84, 25}),
      Button(ctl::Button27, ctl::GroupBox5, "Recall Scenes", {184, 196, 84, 25}),
      Button(ctl::ButtonEnviaEscenasNodo, ctl::GroupBox5, "Send Scenes", {272, 196, 84, 25}),
      // Beside the full sends: only what the gear lacks.
      Button(ctl::ButtonSendChangesNodo, ctl::GroupBox5, "Send changes", {96, 224, 84, 25}),

      // Installation-wide panels (the test box and the group matrix have sections of their own).
      Anchored(Anchor::Right,
               Hidden(GroupBox(ctl::GroupDALILight, W, "DALI Lights", {272, 72, 372, 300}))),
      Button(ctl::ButtonRecallScenes, ctl::GroupDALILight, "Recall Groups and scenes",
             {8, 180, 172, 25}),
      Button(ctl::BotonRecallGruposTodos, ctl::GroupDALILight, "Recall Groups", {8, 210, 172, 25}),
      Button(ctl::BotonRecallScenesTodos, ctl::GroupDALILight, "Recall Scenes", {8, 240, 172, 25}),
      Button(ctl::ButtonSendGroups, ctl::GroupDALILight, "Send Groups and scenes",
             {188, 180, 172, 25}),
      Button(ctl::ButtonSendChanges, ctl::GroupDALILight, "Send changes", {188, 210, 172, 25}),
      // Short addresses held by more than one gear, found and resolved.
      Button(ctl::CheckAddresses, ctl::GroupDALILight, "Check addresses", {188, 240, 172, 25}),
      Anchored(Anchor::RightTall,
               Hidden(GroupBox(ctl::GroupDALIGroup, W, "DALI Groups", {272, 28, 372, 640}))),

      Anchored(Anchor::Right,
               Label(ctl::PanelConnectPlease, W,
                     "Please, change to online mode to show DALI parameters", {272, 384, 372, 40})),

      // Bottom.
      Anchored(Anchor::BottomWide,
               Hidden(Of(ControlKind::ProgressBar, ctl::ProgressBar1, W, {4, 692, 640, 14}))),
      // How far a long operation is, in words, under the bar (left of O.K.).
      Anchored(Anchor::Bottom, Hidden(Label(ctl::LabelProgress, W, "", {4, 712, 446, 17}))),
      Anchored(Anchor::BottomRight, Button(ctl::Button35, W, "O.K.", {456, 708, 90, 25})),
      Anchored(Anchor::BottomRight, Button(ctl::Button36, W, "Cancel", {552, 708, 90, 25})),

      // Hidden: the frame header and the developer test buttons.
      Anchored(Anchor::Bottom, Hidden(Edit(ctl::Edit2, W, "255", {4, 708, 40, 22}))),
      Anchored(Anchor::Bottom,
               Hidden(Button(ctl::Button1, W, "TEST FlagModificadoScript=1", {50, 708, 60, 25}))),
      Anchored(Anchor::Bottom,
               Hidden(Button(ctl::Button2, W, "TEST CargaScripts", {112, 708, 60, 25}))),
      Anchored(Anchor::Bottom,
               Hidden(Button(ctl::Button3, W, "TEST Añade todo", {174, 708, 60, 25}))),
      Anchored(Anchor::Bottom,
               Hidden(Button(ctl::Button17, W, "TEST Borra todo", {236, 708, 60, 25}))),
      Anchored(Anchor::Bottom, Hidden(Button(ctl::Button18, W, "Button18", {298, 708, 60, 25}))),
      Anchored(Anchor::Bottom, Hidden(Button(ctl::Button19, W, "Button19", {360, 708, 60, 25}))),
  };
  for (ControlRow& r : rest) s.push_back(std::move(r));
  return s;
}

}  // namespace tool::core
