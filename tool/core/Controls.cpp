#include "tool/core/Controls.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tool/core/Texts.h"

namespace tool::core {

namespace {

ControlRow Row(ControlKind kind, Control control, std::optional<Control> parent,
               std::string caption, Geometry g) {
  ControlRow r;
  r.control = control;
  r.kind = kind;
  r.parent = parent;
  r.caption = std::move(caption);
  r.geometry = g;
  return r;
}

[[noreturn]] void TableFault(const char* what, Control control) {
  std::fprintf(stderr, "control table: %s '%.*s'\n", what, static_cast<int>(control.name().size()),
               control.name().data());
  std::abort();
}

struct Table {
  std::vector<ControlRow> rows;
  std::array<std::size_t, kControlCount> rowOf{};
};

Table BuildTable() {
  Table t;
  t.rows.push_back(Row(ControlKind::Window, ctl::MainWindow, std::nullopt,
                       std::string(text::kCaptionAtCreation), {0, 0, 648, 736}));
  for (auto section : {MainWindowControls, TestInstallationControls, GroupMatrixControls,
                       DimmerControls, EmergenciaControls, OverlayControls})
    for (ControlRow& r : section()) t.rows.push_back(std::move(r));
  // Every control of the list has one row, and a parent placed before it.
  constexpr std::size_t kNoRow = SIZE_MAX;
  t.rowOf.fill(kNoRow);
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const ControlRow& r = t.rows[i];
    if (t.rowOf[r.control.index()] != kNoRow) TableFault("two rows for", r.control);
    if (r.parent && t.rowOf[r.parent->index()] == kNoRow) TableFault("parent after", r.control);
    t.rowOf[r.control.index()] = i;
  }
  for (std::size_t i = 0; i < kControlCount; ++i)
    if (t.rowOf[i] == kNoRow) TableFault("no row for", Control(static_cast<ControlId>(i)));
  return t;
}

const Table& TheTable() {
  static const Table kTable = BuildTable();
  return kTable;
}

}  // namespace

ControlRow Button(Control control, Control parent, std::string caption, Geometry g) {
  return Row(ControlKind::Button, control, parent, std::move(caption), g);
}
ControlRow CheckBox(Control control, Control parent, std::string caption, Geometry g) {
  return Row(ControlKind::CheckBox, control, parent, std::move(caption), g);
}
ControlRow Label(Control control, Control parent, std::string caption, Geometry g) {
  return Row(ControlKind::Label, control, parent, std::move(caption), g);
}
ControlRow Edit(Control control, Control parent, std::string text, Geometry g) {
  ControlRow r = Row(ControlKind::Edit, control, parent, "", g);
  r.text = std::move(text);
  return r;
}
ControlRow ComboBox(Control control, Control parent, Geometry g, std::string items) {
  ControlRow r = Row(ControlKind::ComboBox, control, parent, "", g);
  r.text = std::move(items);
  return r;
}
ControlRow GroupBox(Control control, Control parent, std::string caption, Geometry g) {
  return Row(ControlKind::GroupBox, control, parent, std::move(caption), g);
}
ControlRow Panel(Control control, Control parent, Geometry g) {
  return Row(ControlKind::Panel, control, parent, "", g);
}
ControlRow Shape(Control control, Control parent, uint32_t rgb, Geometry g) {
  ControlRow r = Row(ControlKind::Shape, control, parent, "", g);
  r.color = rgb;
  return r;
}
ControlRow Grid(Control control, Control parent, int columns, int rows, Geometry g) {
  ControlRow r = Row(ControlKind::Grid, control, parent, "", g);
  r.columns = columns;
  r.rows = rows;
  return r;
}
ControlRow Slider(Control control, Control parent, Geometry g) {
  return Row(ControlKind::Slider, control, parent, "", g);
}
ControlRow Of(ControlKind kind, Control control, Control parent, Geometry g) {
  return Row(kind, control, parent, "", g);
}
ControlRow Hidden(ControlRow row) {
  row.visible = false;
  return row;
}
ControlRow Anchored(Anchor anchor, ControlRow row) {
  row.anchor = anchor;
  return row;
}

std::span<const ControlRow> ControlTable() {
  return TheTable().rows;
}

const ControlRow& Row(Control control) {
  const Table& t = TheTable();
  return t.rows[t.rowOf[control.index()]];
}

std::vector<Control> ActingWhileBusy(std::optional<Control> usable) {
  std::vector<Control> acting;
  // Each keeper with the boxes that hold it.
  const auto keep = [&acting](Control keeper) {
    for (const ControlRow* r = &Row(keeper); r->kind != ControlKind::Window && r->parent;
         r = &Row(*r->parent))
      acting.push_back(r->control);
  };
  for (Control keeper : kActWhileBusy) keep(keeper);
  if (usable) keep(*usable);
  return acting;
}

bool ActsWhileBusy(Control control, std::optional<Control> usable) {
  for (Control acting : ActingWhileBusy(usable))
    if (acting == control) return true;
  return false;
}

const Geometry& Designed(Control control) {
  return Row(control).geometry;
}

}  // namespace tool::core
