#include "tool/core/Controls.h"

#include <cstdio>
#include <cstdlib>

#include "tool/core/Texts.h"

namespace tool::core {

namespace {

ControlRow Row(ControlKind kind, std::string name, std::string parent, std::string caption,
               Geometry g) {
  ControlRow r;
  r.name = std::move(name);
  r.kind = kind;
  r.parent = std::move(parent);
  r.caption = std::move(caption);
  r.geometry = g;
  return r;
}

std::vector<ControlRow> BuildTable() {
  ControlRow window = Row(ControlKind::Window, "TForm1", "", std::string(text::kCaptionAtCreation),
                          {0, 0, 648, 736});
  std::vector<ControlRow> all{window};
  for (auto section : {MainWindowControls, TestInstallationControls, GroupMatrixControls,
                       DimmerControls, EmergenciaControls, OverlayControls})
    for (ControlRow& r : section()) all.push_back(std::move(r));
  return all;
}

}  // namespace

ControlRow Button(std::string name, std::string parent, std::string caption, Geometry g) {
  return Row(ControlKind::Button, std::move(name), std::move(parent), std::move(caption), g);
}
ControlRow CheckBox(std::string name, std::string parent, std::string caption, Geometry g) {
  return Row(ControlKind::CheckBox, std::move(name), std::move(parent), std::move(caption), g);
}
ControlRow Label(std::string name, std::string parent, std::string caption, Geometry g) {
  return Row(ControlKind::Label, std::move(name), std::move(parent), std::move(caption), g);
}
ControlRow Edit(std::string name, std::string parent, std::string text, Geometry g) {
  ControlRow r = Row(ControlKind::Edit, std::move(name), std::move(parent), "", g);
  r.text = std::move(text);
  return r;
}
ControlRow ComboBox(std::string name, std::string parent, Geometry g, std::string items) {
  ControlRow r = Row(ControlKind::ComboBox, std::move(name), std::move(parent), "", g);
  r.text = std::move(items);
  return r;
}
ControlRow GroupBox(std::string name, std::string parent, std::string caption, Geometry g) {
  return Row(ControlKind::GroupBox, std::move(name), std::move(parent), std::move(caption), g);
}
ControlRow Panel(std::string name, std::string parent, Geometry g) {
  return Row(ControlKind::Panel, std::move(name), std::move(parent), "", g);
}
ControlRow Shape(std::string name, std::string parent, uint32_t rgb, Geometry g) {
  ControlRow r = Row(ControlKind::Shape, std::move(name), std::move(parent), "", g);
  r.color = rgb;
  return r;
}
ControlRow Grid(std::string name, std::string parent, int columns, int rows, Geometry g) {
  ControlRow r = Row(ControlKind::Grid, std::move(name), std::move(parent), "", g);
  r.columns = columns;
  r.rows = rows;
  return r;
}
ControlRow Slider(std::string name, std::string parent, Geometry g) {
  return Row(ControlKind::Slider, std::move(name), std::move(parent), "", g);
}
ControlRow Of(ControlKind kind, std::string name, std::string parent, Geometry g) {
  return Row(kind, std::move(name), std::move(parent), "", g);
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
  static const std::vector<ControlRow> kTable = BuildTable();
  return kTable;
}

const ControlRow* FindControl(std::string_view name) {
  for (const ControlRow& r : ControlTable())
    if (r.name == name) return &r;
  return nullptr;
}

std::vector<std::string_view> ActingWhileBusy(std::string_view usable) {
  std::vector<std::string_view> acting;
  // Each keeper with the boxes that hold it.
  const auto keep = [&acting](std::string_view keeper) {
    for (const ControlRow* r = FindControl(keeper); r != nullptr && r->kind != ControlKind::Window;
         r = FindControl(r->parent))
      acting.emplace_back(r->name);
  };
  for (std::string_view keeper : kActWhileBusy) keep(keeper);
  if (!usable.empty()) keep(usable);
  return acting;
}

bool ActsWhileBusy(std::string_view name, std::string_view usable) {
  for (std::string_view acting : ActingWhileBusy(usable))
    if (acting == name) return true;
  return false;
}

const Geometry& Designed(std::string_view name) {
  const ControlRow* r = FindControl(name);
  if (r == nullptr) {
    std::fprintf(stderr, "no control '%.*s' in the control table\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  return r->geometry;
}

}  // namespace tool::core
