#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tool/core/ControlIds.h"

namespace tool::core {

// The control table: every control of the main window with its form name, kind, parent, caption
// and designed geometry, in creation order (a parent before its children; later rows lie on top
// of earlier ones). The Qt window builds itself from it, the strict test form accepts exactly its
// names, and the panel layouts read the designed places from it. A panel adds its controls by
// adding rows to its own section (controls/*.cpp).

enum class ControlKind {
  Window,       // the main window itself (TForm1)
  Button,       // push button
  CheckBox,     // check box (its click runs when the state changes)
  Label,        // static text
  Edit,         // one-line edit (its change runs when the text changes)
  Memo,         // the read-only log
  ComboBox,     // drop-down list (its change runs when the user picks an item)
  GroupBox,     // captioned box
  Panel,        // plain panel
  Shape,        // coloured square (LEDs)
  Tree,         // the device tree
  Grid,         // string grid
  Slider,       // track bar
  ProgressBar,  // progress bar
};

struct Geometry {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// How a control follows the window when it is larger or smaller than designed: the window's
// extra width goes to the left column (the tree, its boxes and the log), its extra height to the
// tree and the log; the right column and the bottom bar move with the edges they belong to.
// WindowLayout.h places a control by its anchor.
enum class Anchor : uint8_t {
  Fixed,         // stays at its designed place (everything inside a box, the overlays)
  Right,         // moves with the right edge (the version label, the item panels)
  RightTall,     // moves with the right edge, grows with the height (the group matrix box)
  Tall,          // grows with the height (the group matrix in its box)
  TreeColumn,    // grows with the tree, wider with the window (Panel1 and the tree)
  UnderTreeBar,  // moves down with the tree's bottom (the tree's buttons)
  UnderTree,     // moves down with the tree, wider with the window (general parameters, KNX LED)
  Log,           // below the tree, grows with the log, wider with the window (Memo1)
  Bottom,        // moves with the bottom edge ("Clear log", the hidden controls)
  BottomRight,   // moves with the bottom right corner (O.K., Cancel, "Cancel Operation")
  BottomWide,    // moves with the bottom edge, wider with the window (the progress bar)
};

struct ControlRow {
  Control control = ctl::MainWindow;
  ControlKind kind = ControlKind::Label;
  std::optional<Control> parent;  // the box, panel or window it lies in; none for the window
  std::string caption;            // button, label, box and check box caption
  Geometry geometry;
  bool visible = true;  // visible at design time
  // Edit: the designed text; ComboBox: the designed items, separated by '\n'.
  std::string text;
  uint32_t color = 0;  // Shape: the designed colour (RGB)
  int columns = 0;     // Grid: designed columns and rows
  int rows = 0;
  Anchor anchor = Anchor::Fixed;

  // The form name: the widget's object name.
  std::string_view name() const { return control.name(); }
};

// Named constructors for the rows of a section.
ControlRow Button(Control control, Control parent, std::string caption, Geometry g);
ControlRow CheckBox(Control control, Control parent, std::string caption, Geometry g);
ControlRow Label(Control control, Control parent, std::string caption, Geometry g);
ControlRow Edit(Control control, Control parent, std::string text, Geometry g);
ControlRow ComboBox(Control control, Control parent, Geometry g, std::string items = {});
ControlRow GroupBox(Control control, Control parent, std::string caption, Geometry g);
ControlRow Panel(Control control, Control parent, Geometry g);
ControlRow Shape(Control control, Control parent, uint32_t rgb, Geometry g);
ControlRow Grid(Control control, Control parent, int columns, int rows, Geometry g);
ControlRow Slider(Control control, Control parent, Geometry g);
ControlRow Of(ControlKind kind, Control control, Control parent, Geometry g);
// The same row, hidden at design time.
ControlRow Hidden(ControlRow row);
// The same row, following the window by the anchor.
ControlRow Anchored(Anchor anchor, ControlRow row);

using ControlSection = std::vector<ControlRow>;

// The sections of the window, each a panel's own file.
ControlSection MainWindowControls();  // top bar, tree, log, item panel, bottom, hidden controls
ControlSection DimmerControls();      // the device parameter panel `Dimmer`
ControlSection EmergenciaControls();  // the emergency panel `Emergencia`
ControlSection TestInstallationControls();  // the broadcast test box `GroupBox1`
ControlSection GroupMatrixControls();       // the group membership grid `GridGrupos`
// The group matrix's cells, made to be hit with the mouse at the window's font: the node column
// holds "Node 63", a row the font's height and a margin; a group column is as wide as the box
// leaves (its widest headers, "G10".."G15", are drawn a little smaller).
inline constexpr int kMatrixNodeColumnWidth = 48;
inline constexpr int kMatrixColumnWidth = 19;
inline constexpr int kMatrixRowHeight = 17;
ControlSection OverlayControls();  // the Add panels and "Cancel Operation", on top of all

// The whole table, built once from the sections in creation order. Every control of the list
// (ControlIds.h) has exactly one row; the table stops the program at its first use otherwise.
std::span<const ControlRow> ControlTable();
// The row of a control ("TForm1" is the window's row).
const ControlRow& Row(Control control);
// The designed geometry of a control.
const Geometry& Designed(Control control);

// While a sequence holds the line only these act: "Cancel Operation", the log and "Clear log"
// (nothing of theirs reaches the line), and the words under the progress bar stay as readable as
// the log. Every other control is disabled for the time.
inline constexpr std::array<Control, 4> kActWhileBusy{ctl::CancelOperation, ctl::Log, ctl::ClearLog,
                                                      ctl::ProgressText};
// Whether a control stays usable while a sequence runs: one of kActWhileBusy, the sequence's own
// usable control (none: nothing more), or a box that holds one of them (disabling it would
// disable them).
bool ActsWhileBusy(Control control, std::optional<Control> usable);
// All of them.
std::vector<Control> ActingWhileBusy(std::optional<Control> usable);

// Colours of the shapes and of the drawn grid cells, as RGB.
inline constexpr uint32_t kRed = 0xFF0000;
inline constexpr uint32_t kLime = 0x00FF00;
inline constexpr uint32_t kSilver = 0xC0C0C0;
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kGray = 0x808080;

}  // namespace tool::core
