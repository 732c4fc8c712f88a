#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

// Every control of the main window by identity. The core names a control only as `ctl::Name`
// (its form name, the object name the window gives the widget and by which the automation
// driver and the window tests find it) or by the role beside it (`ctl::RecallScenesOfDevice` is
// `ctl::Button27`); a name that is not in this list does not compile. The control table
// (Controls.h, controls/*.cpp) gives every identity its row; a control without a row, or with
// two, stops the program at the table's first use.
//
// A new control: its line here, in its panel's place, then its row in the panel's section.
//   X(FormName, Role)  a control whose form name does not say what it is for
//   N(FormName)        a name that says it, or a member of a numbered family (below)
// The members of a family stand together and in order: MemberOfGroup(g), SceneLevelEdit(n),
// SceneLabel(n), StatusCaption(i), StatusValue(i) and ComboPar(n) count from the first.
// clang-format off
#define TOOL_CONTROLS(X, N)                                                                        \
  X(TForm1, MainWindow)                                                                            \
  /* Top bar. */                                                                                   \
  X(DALI_Plug, Connect)                                                                            \
  X(LedConnect, ConnectionLed)                                                                     \
  X(LabelMode, ModeLabel)                                                                          \
  N(Detect)                                                                                        \
  X(Reset, NewInitialization)                                                                      \
  X(Expand, SystemExtension)                                                                       \
  X(Label46, VersionLabel)                                                                         \
  /* The tree and its buttons. */                                                                  \
  X(Panel1, TreePanel)                                                                             \
  X(TreeView1, Tree)                                                                               \
  N(AddNode)                                                                                       \
  N(AddGroup)                                                                                      \
  N(Delete)                                                                                        \
  /* General parameters and the KNX LED. */                                                        \
  X(GrupoParametrosGenerales, GeneralParameters)                                                   \
  X(LabelComboPar6, FeedbackCyclicLabel)                                                           \
  X(GrupoLocalizaKNX, KnxLedBox)                                                                   \
  X(ShapeProgMode, KnxLed)                                                                         \
  X(On_KNX, KnxLedOn)                                                                              \
  X(Off_KNX, KnxLedOff)                                                                            \
  /* The log. */                                                                                   \
  X(Memo1, Log)                                                                                    \
  X(Clear, ClearLog)                                                                               \
  /* The item panel: address, parameters, localize, membership and scenes. */                      \
  X(EditNodo, ItemPanel)                                                                           \
  X(GroupBox2, AddressBox)                                                                         \
  X(DirDali, AddressEdit)                                                                          \
  X(Button4, ApplyAddress)                                                                         \
  X(ButtonReplace, ReplaceDevice)                                                                  \
  X(GroupBox3, ParametersBox)                                                                      \
  X(LabelComboPar1, PowerOnLevelLabel)                                                             \
  X(LabelComboPar2, SwitchOnNewValueLabel)                                                         \
  X(LabelComboPar3, SwitchOnTimeLabel)                                                             \
  X(LabelComboPar4, SwitchOffTimeLabel)                                                            \
  X(LabelComboPar5, FadeTimeLabel)                                                                 \
  /* ComboPar(1..6); the sixth, "Cyclical transmission of feedback", lies in the general box. */   \
  X(ComboPar1, PowerOnLevelList)                                                                   \
  X(ComboPar2, SwitchOnNewValueList)                                                               \
  X(ComboPar3, SwitchOnTimeList)                                                                   \
  X(ComboPar4, SwitchOffTimeList)                                                                  \
  X(ComboPar5, FadeTimeList)                                                                       \
  X(ComboPar6, FeedbackCyclicList)                                                                 \
  X(ButtonDALIParams, OpenDeviceParameters)                                                        \
  X(GroupLocalize, LocalizeBox)                                                                    \
  X(Button5, LocalizeOn)                                                                           \
  X(Button6, LocalizeOff)                                                                          \
  X(Button26, Blink)                                                                               \
  X(GroupBox5, MembershipBox)                                                                      \
  /* MemberOfGroup(0..15). */                                                                      \
  N(CheckBox2) N(CheckBox3) N(CheckBox4) N(CheckBox5) N(CheckBox6) N(CheckBox7) N(CheckBox8)       \
  N(CheckBox9) N(CheckBox10) N(CheckBox11) N(CheckBox12) N(CheckBox13) N(CheckBox14)               \
  N(CheckBox15) N(CheckBox16) N(CheckBox17)                                                        \
  /* SceneLabel(0..15). */                                                                         \
  N(LabelScene0) N(LabelScene1) N(LabelScene2) N(LabelScene3) N(LabelScene4) N(LabelScene5)        \
  N(LabelScene6) N(LabelScene7) N(LabelScene8) N(LabelScene9) N(LabelScene10) N(LabelScene11)      \
  N(LabelScene12) N(LabelScene13) N(LabelScene14) N(LabelScene15)                                  \
  /* SceneLevelEdit(0..15). */                                                                     \
  N(Edit3) N(Edit4) N(Edit5) N(Edit6) N(Edit7) N(Edit8) N(Edit9) N(Edit10) N(Edit11) N(Edit12)     \
  N(Edit13) N(Edit14) N(Edit15) N(Edit16) N(Edit17) N(Edit18)                                      \
  X(BotonGrupos, RecallGroupsOfDevice)                                                             \
  X(BotonEnviarGrupos, SendGroupsOfDevice)                                                         \
  X(Button27, RecallScenesOfDevice)                                                                \
  X(ButtonEnviaEscenasNodo, SendScenesOfDevice)                                                    \
  X(ButtonSendChangesNodo, SendChangesOfDevice)                                                    \
  /* The all-devices panel and its broadcast test box. */                                          \
  X(GroupDALILight, AllDevicesPanel)                                                               \
  X(ButtonRecallScenes, RecallGroupsAndScenes)                                                     \
  X(BotonRecallGruposTodos, RecallGroupsOfAll)                                                     \
  X(BotonRecallScenesTodos, RecallScenesOfAll)                                                     \
  X(ButtonSendGroups, SendGroupsAndScenes)                                                         \
  X(ButtonSendChanges, SendChanges)                                                                \
  X(ButtonCheckAddresses, CheckAddresses)                                                          \
  X(GroupBox1, TestInstallation)                                                                   \
  X(Button20, BroadcastMaximumLevel)                                                               \
  X(Button21, BroadcastOff)                                                                        \
  X(TrackBar2, BroadcastDimmer)                                                                    \
  /* The all-groups panel. */                                                                      \
  X(GroupDALIGroup, AllGroupsPanel)                                                                \
  X(GridGrupos, GroupMatrix)                                                                       \
  X(PanelConnectPlease, OnlineModeNotice)                                                          \
  /* Bottom. */                                                                                    \
  X(ProgressBar1, Progress)                                                                        \
  X(LabelProgress, ProgressText)                                                                   \
  X(Button35, Ok)                                                                                  \
  X(Button36, Cancel)                                                                              \
  /* Hidden: the frame header and the developer test buttons. */                                  \
  X(Edit2, FrameHeader)                                                                            \
  X(Button1, TestFillScript)                                                                       \
  X(Button2, TestLoadScript)                                                                       \
  X(Button3, TestFillTable)                                                                        \
  X(Button17, TestEmptyTable)                                                                      \
  X(Button18, TestSystemExtension)                                                                 \
  X(Button19, TestGoOnline)                                                                        \
  /* The device parameter panel. */                                                                \
  X(Dimmer, DeviceParametersPanel)                                                                 \
  X(Label21, DeviceParametersTitle)                                                                \
  X(StringGrid1, ParameterGrid)                                                                    \
  X(group12, ParameterValueBox)                                                                    \
  X(TrackBar1, ParameterSlider)                                                                    \
  X(Label20, ParameterValue)                                                                       \
  X(Button16, SendParameter)                                                                       \
  X(GroupBox4, StatusBox)                                                                          \
  /* StatusCaption(0..7), then StatusValue(0..7). */                                               \
  N(Label3) N(Label4) N(Label5) N(Label6) N(Label7) N(Label8) N(Label9) N(Label10)                 \
  N(Label11) N(Label12) N(Label13) N(Label14) N(Label15) N(Label16) N(Label18) N(Label19)           \
  X(Test, CheckConfiguration)                                                                      \
  X(Button7, CheckOff)                                                                             \
  X(Button10, CheckMaximumLevel)                                                                   \
  X(Button8, CheckDimBrighter)                                                                     \
  X(Button9, CheckDimDarker)                                                                       \
  X(Button11, CheckStepBrighter)                                                                   \
  X(Button12, CheckStepDarker)                                                                     \
  X(Button13, CheckMinimumLevel)                                                                   \
  X(Button15, CheckStepDarkerOff)                                                                  \
  X(Button14, CheckMinimumStepBrighter)                                                            \
  X(ComboBox1, RecallSceneList)                                                                    \
  X(BotonEmergencia, OpenEmergency)                                                                \
  X(Cerrar, CloseDeviceParameters)                                                                 \
  /* The emergency panel. */                                                                       \
  X(Emergencia, EmergencyPanel)                                                                    \
  X(Label42, EmergencyTitle)                                                                       \
  X(StringGrid2, EmergencyGrid)                                                                    \
  X(Button22, StartFunctionTest)                                                                   \
  X(Button24, StartDurationTest)                                                                   \
  X(Button23, StopTest)                                                                            \
  N(LabelEmergencyTest)                                                                            \
  X(Button25, CloseEmergency)                                                                      \
  /* The Add panels and "Cancel Operation", over all others. */                                    \
  X(GrupoNodeSelection, AddNodePanel)                                                              \
  X(LabelNodeSelection, AddNodeTitle)                                                              \
  X(ComboBoxNodeSelection, AddNodeAddress)                                                         \
  X(ComboBoxType, AddNodeType)                                                                     \
  X(NodeSel_OK, AddNodeOk)                                                                         \
  X(NodeSel_Cancel, AddNodeCancel)                                                                 \
  X(GrupoAddGrupo, AddGroupPanel)                                                                  \
  X(LabelAddGrupo, AddGroupTitle)                                                                  \
  X(ComboBoxGrupo, AddGroupNumber)                                                                 \
  X(GrupoSel_OK, AddGroupOk)                                                                       \
  X(GrupoSel_Cancel, AddGroupCancel)                                                               \
  X(ButtonCancelOperation, CancelOperation)
// clang-format on

namespace tool::core {

#define TOOL_CONTROL_ID(name, ...) name,
enum class ControlId : uint8_t { TOOL_CONTROLS(TOOL_CONTROL_ID, TOOL_CONTROL_ID) };
#undef TOOL_CONTROL_ID

#define TOOL_CONTROL_NAME(name, ...) #name,
inline constexpr auto kControlNames =
    std::to_array<std::string_view>({TOOL_CONTROLS(TOOL_CONTROL_NAME, TOOL_CONTROL_NAME)});
#undef TOOL_CONTROL_NAME
inline constexpr std::size_t kControlCount = kControlNames.size();

// One control of the main window. Made only from the list above: `ctl::Button27`, a family's
// member (`ctl::MemberOfGroup(g)`), or ControlNamed() for a name read at run time.
class Control {
 public:
  constexpr explicit Control(ControlId id) : id_(id) {
    if (static_cast<std::size_t>(id) >= kControlCount) throw std::out_of_range("no such control");
  }

  constexpr ControlId id() const { return id_; }
  constexpr std::size_t index() const { return static_cast<std::size_t>(id_); }
  // The form name: the widget's object name, the automation driver's name of the control.
  constexpr std::string_view name() const { return kControlNames[index()]; }

  friend constexpr bool operator==(Control, Control) = default;
  friend constexpr auto operator<=>(Control, Control) = default;

 private:
  ControlId id_;
};

// The control of a form name read at run time (a command of the automation driver, a widget's
// object name), or nothing when the window has no such control.
constexpr std::optional<Control> ControlNamed(std::string_view name) {
  for (std::size_t i = 0; i < kControlCount; ++i)
    if (kControlNames[i] == name) return Control(static_cast<ControlId>(i));
  return std::nullopt;
}

}  // namespace tool::core

namespace tool::ctl {

using core::Control;

#define TOOL_CONTROL_X(name, role)                      \
  inline constexpr Control name{core::ControlId::name}; \
  inline constexpr Control role = name;
#define TOOL_CONTROL_N(name) inline constexpr Control name{core::ControlId::name};
TOOL_CONTROLS(TOOL_CONTROL_X, TOOL_CONTROL_N)
#undef TOOL_CONTROL_X
#undef TOOL_CONTROL_N

namespace family {
// Member n (0-based) of the family of `count` controls listed from `first` on.
constexpr Control Member(Control first, int n, int count) {
  if (n < 0 || n >= count) throw std::out_of_range("no such member of the family");
  return Control(static_cast<core::ControlId>(first.index() + static_cast<std::size_t>(n)));
}
}  // namespace family

// Group g (0..15) of "Member of Group(s)": CheckBox(g + 2).
constexpr Control MemberOfGroup(int g) {
  return family::Member(CheckBox2, g, 16);
}
// The level of scene n (0..15): Edit(n + 3), and its label.
constexpr Control SceneLevelEdit(int n) {
  return family::Member(Edit3, n, 16);
}
constexpr Control SceneLabel(int n) {
  return family::Member(LabelScene0, n, 16);
}
// Row i (0..7) of the Status box: its caption and its value.
constexpr Control StatusCaption(int i) {
  return family::Member(Label3, i, 8);
}
constexpr Control StatusValue(int i) {
  return family::Member(Label11, i, 8);
}
// The parameter selectors ComboPar1..ComboPar6 (n = 1..6).
constexpr Control ComboPar(int n) {
  return family::Member(ComboPar1, n - 1, 6);
}

// The families stand together in the list, in order.
static_assert(MemberOfGroup(15) == CheckBox17);
static_assert(SceneLevelEdit(15) == Edit18);
static_assert(SceneLabel(15) == LabelScene15);
static_assert(StatusCaption(7) == Label10);
static_assert(StatusValue(6) == Label18 && StatusValue(7) == Label19);
static_assert(ComboPar(6) == ComboPar6);

}  // namespace tool::ctl
