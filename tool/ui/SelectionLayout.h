#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The panels a click in the device tree shows, as a table: one row per kind of selection and
// mode, one column per panel of the window's right side. DeviceTree::treeView1Click applies the
// row of the click; nothing else decides which panel is visible after a selection.

namespace tool::ui {

// What the click selected.
enum class Selection : uint8_t {
  Nothing,     // no current item
  LightsRoot,  // "DALI Lights"
  GroupsRoot,  // "DALI Groups"
  NoSlot,      // an entry that stands for no slot of its kind (its Kind does not match the root)
  Device,      // an entry under "DALI Lights"
  Group,       // an entry under "DALI Groups"
};

// What a row does to a panel: leave it as it is, show it or hide it. A panel that is shown or
// hidden with its contents enabled or disabled (the "Member of Group(s)" box) gets both.
enum class Show : uint8_t { Keep, Yes, No };

// Where a row puts a panel: where it is, where the control table designed it, or at a top of its
// own (the layouts that move boxes up when another is left out).
struct Place {
  enum class Kind : uint8_t { Keep, Designed, At } kind = Kind::Keep;
  int value = 0;
};
inline constexpr Place kKeepPlace{};
inline constexpr Place kDesigned{Place::Kind::Designed};
constexpr Place At(int top) {
  return {Place::Kind::At, top};
}

// One panel in a row: shown or not, its top, its left.
struct PanelState {
  Show show = Show::Keep;
  Place top = kKeepPlace;
  Place left = kKeepPlace;
};
inline constexpr PanelState kKeep{};
inline constexpr PanelState kShown{Show::Yes};
inline constexpr PanelState kHidden{Show::No};
constexpr PanelState ShownAt(Place top, Place left = kKeepPlace) {
  return {Show::Yes, top, left};
}
constexpr PanelState HiddenAt(Place top, Place left = kKeepPlace) {
  return {Show::No, top, left};
}

enum class Mode : uint8_t { Offline, Online };

struct SelectionRow {
  Selection selection;
  Mode mode;
  PanelState editNodo = kKeep;          // the item panel; shown last, once it is filled
  PanelState allDevices = kKeep;        // GroupDALILight: Test Installation, recall and send all
  PanelState allGroups = kKeep;         // GroupDALIGroup: the group grid
  PanelState connectPlease = kKeep;     // PanelConnectPlease: the online-mode notice
  PanelState localize = kKeep;          // GroupLocalize
  PanelState address = kKeep;           // GroupBox2
  PanelState parameters = kKeep;        // GroupBox3
  PanelState membership = kKeep;        // GroupBox5, "Member of Group(s)", enabled as shown
  Show membershipButtons = Show::Keep;  // BotonGrupos, BotonEnviarGrupos, Button27,
                                        // ButtonEnviaEscenasNodo, ButtonSendChangesNodo
  bool selects = false;                 // SelectedSlot follows the entry, the item panel is filled
};

// Tops of the boxes where a layout moves them off their designed places: a group has no
// membership box, so the localize and parameter boxes move up; offline the address and localize
// boxes are hidden.
inline constexpr int kGroupLocalizeTop = 122;
inline constexpr int kGroupParametersTop = 10;
inline constexpr int kOfflineParametersTop = 8;
inline constexpr int kOfflineMembershipTop = 122;
// Under the membership box (which ends at 406 in the window), inside the item panel: the notice
// crosses no box's frame.
inline constexpr int kOfflineConnectPleaseTop = 414;

// Before every row, whatever was clicked: the membership box is hidden and disabled, BotonGrupos
// shown, the notice back at its designed top. With nothing selected that is all.
//
// The all-devices panel is for online use only: its operations do not check the mode, and a
// recall without answers would zero every membership and scene. Offline the notice takes its
// place, also when a disconnect refreshes the panels with this root selected.
//
// clang-format off
inline constexpr std::array<SelectionRow, 12> kSelectionLayout{{
    {.selection = Selection::Nothing, .mode = Mode::Offline},
    {.selection = Selection::Nothing, .mode = Mode::Online},
    {.selection = Selection::LightsRoot, .mode = Mode::Offline,
     .editNodo = kHidden, .allDevices = HiddenAt(kDesigned, kDesigned), .allGroups = kHidden,
     .connectPlease = kShown},
    {.selection = Selection::LightsRoot, .mode = Mode::Online,
     .editNodo = kHidden, .allDevices = ShownAt(kDesigned, kDesigned), .allGroups = kHidden,
     .connectPlease = kHidden},
    {.selection = Selection::GroupsRoot, .mode = Mode::Offline,
     .editNodo = kHidden, .allDevices = kHidden, .allGroups = ShownAt(kDesigned, kDesigned),
     .connectPlease = kHidden},
    {.selection = Selection::GroupsRoot, .mode = Mode::Online,
     .editNodo = kHidden, .allDevices = kHidden, .allGroups = ShownAt(kDesigned, kDesigned),
     .connectPlease = kHidden},
    {.selection = Selection::NoSlot, .mode = Mode::Offline,
     .editNodo = kHidden, .allDevices = kHidden, .allGroups = kHidden, .connectPlease = kHidden},
    {.selection = Selection::NoSlot, .mode = Mode::Online,
     .editNodo = kHidden, .allDevices = kHidden, .allGroups = kHidden, .connectPlease = kHidden},
    {.selection = Selection::Device, .mode = Mode::Offline,
     .editNodo = kShown, .allDevices = kHidden, .allGroups = kHidden,
     .connectPlease = ShownAt(At(kOfflineConnectPleaseTop)),
     .localize = kHidden, .address = kHidden, .parameters = ShownAt(At(kOfflineParametersTop)),
     .membership = ShownAt(At(kOfflineMembershipTop)), .membershipButtons = Show::No,
     .selects = true},
    {.selection = Selection::Device, .mode = Mode::Online,
     .editNodo = kShown, .allDevices = kHidden, .allGroups = kHidden, .connectPlease = kHidden,
     .localize = ShownAt(kDesigned), .address = kShown, .parameters = ShownAt(kDesigned),
     .membership = ShownAt(kDesigned), .membershipButtons = Show::Yes,
     .selects = true},
    {.selection = Selection::Group, .mode = Mode::Offline,
     .editNodo = kShown, .allDevices = kHidden, .allGroups = kHidden, .connectPlease = kShown,
     .localize = kHidden, .address = kHidden, .parameters = ShownAt(At(kOfflineParametersTop)),
     .selects = true},
    {.selection = Selection::Group, .mode = Mode::Online,
     .editNodo = kShown, .allDevices = kHidden, .allGroups = kHidden, .connectPlease = kHidden,
     .localize = ShownAt(At(kGroupLocalizeTop)), .address = kShown,
     .parameters = ShownAt(At(kGroupParametersTop)), .membership = HiddenAt(kDesigned),
     .membershipButtons = Show::Yes,
     .selects = true},
}};
// clang-format on

// Every selection has exactly one row per mode.
constexpr bool EveryPairHasOneRow() {
  for (Selection sel : {Selection::Nothing, Selection::LightsRoot, Selection::GroupsRoot,
                        Selection::NoSlot, Selection::Device, Selection::Group})
    for (Mode mode : {Mode::Offline, Mode::Online}) {
      int rows = 0;
      for (const SelectionRow& row : kSelectionLayout)
        if (row.selection == sel && row.mode == mode) ++rows;
      if (rows != 1) return false;
    }
  return true;
}
static_assert(EveryPairHasOneRow(), "a selection without its row, or with two, in one mode");

// The row of a selection in a mode.
constexpr const SelectionRow& SelectionRowOf(Selection selection, bool online) {
  const Mode mode = online ? Mode::Online : Mode::Offline;
  for (const SelectionRow& row : kSelectionLayout)
    if (row.selection == selection && row.mode == mode) return row;
  return kSelectionLayout.front();
}

}  // namespace tool::ui
