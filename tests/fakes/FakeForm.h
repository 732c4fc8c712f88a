#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/ControlNames.h"
#include "tool/core/ControlEvents.h"
#include "tool/core/Controls.h"
#include "tool/core/Form.h"

namespace fakes {

// The test form: holds the controls of the control table, each starting with its designed
// caption, text and visibility. Like the real controls it raises the session's events: an
// edit's text and a check box's state raise Change and Click when they change; a list's item
// index raises nothing. A form name the table does not hold (only the device operations still
// name controls by text) fails the running test.
class FakeForm : public tool::core::Form {
 public:
  using Id = tool::core::Control;

  struct Control {
    tool::core::ControlKind kind = tool::core::ControlKind::Label;
    std::optional<bool> visible, enabled;
    std::optional<int> top, left;
    std::string caption, text;
    std::optional<uint32_t> color;
    std::vector<std::string> items;
    int index = -1;
    bool checked = false;
    int focusCount = 0;
    int min = 0, max = 99, position = 0;               // sliders (the window's default range)
    std::map<std::pair<int, int>, std::string> cells;  // grids: (column, row) -> text
    std::map<std::pair<int, int>, uint32_t> cellColors;
    int repaints = 0;
  };

  FakeForm() {
    for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
      Control x;
      x.kind = row.kind;
      x.visible = row.visible;
      x.caption = row.caption;
      if (row.kind == tool::core::ControlKind::Edit) x.text = row.text;
      if (row.kind == tool::core::ControlKind::ComboBox && !row.text.empty()) {
        std::string rest = row.text;
        for (std::size_t at; (at = rest.find('\n')) != std::string::npos; rest.erase(0, at + 1))
          x.items.push_back(rest.substr(0, at));
        x.items.push_back(rest);
      }
      controls[row.control.index()] = std::move(x);
    }
  }

  std::array<Control, tool::core::kControlCount> controls;
  tool::core::TreeContent tree;
  std::vector<tool::core::TreeItemRef> selection;
  std::optional<tool::core::TreeItemRef> current;
  std::string windowCaption;
  bool windowEnabled = true;
  int treeRebuilds = 0;
  std::vector<std::string> enableCalls;  // "Name+" / "Name-" in call order
  int closeRequests = 0;
  bool busy = false;             // a sequence holds the line (Form::showBusy)
  std::optional<Id> busyUsable;  // its own usable control
  int busyChanges = 0;
  std::map<Id, CellPainter> painters;  // drawn grids

  // The events the controls raise (the session's).
  const tool::core::ControlEvents* events = nullptr;
  std::function<void()> onClose;

  Control& c(Id id) { return controls[id.index()]; }
  const Control& c(Id id) const { return controls[id.index()]; }
  // The control's own visible flag (designed, then as the handlers set it).
  bool visible(Id id) const { return c(id).visible.value_or(false); }

  // Selects tree items as a click would (the last one becomes the current item).
  void select(std::vector<tool::core::TreeItemRef> items) {
    selection = std::move(items);
    current = selection.empty() ? std::nullopt : std::optional(selection.back());
  }

  void setVisible(Id name, bool v) override { c(name).visible = v; }
  bool controlVisible(Id name) const override { return c(name).visible.value_or(false); }
  void setEnabled(Id name, bool v) override {
    c(name).enabled = v;
    enableCalls.push_back(std::string(name.name()) + (v ? "+" : "-"));
  }
  void setTop(Id name, int v) override { c(name).top = v; }
  void setLeft(Id name, int v) override { c(name).left = v; }
  void setCaption(Id name, std::string_view v) override { c(name).caption = v; }
  std::string caption(Id name) const override { return c(name).caption; }
  void setText(Id name, std::string_view v) override {
    Control& x = c(name);
    if (x.text == v) return;
    x.text = v;
    if (events != nullptr) events->change(name);
  }
  std::string text(Id name) const override { return c(name).text; }
  void setColor(Id name, uint32_t rgb) override { c(name).color = rgb; }
  void setFocus(Id name) override { ++c(name).focusCount; }
  void clearItems(Id name) override {
    c(name).items.clear();
    c(name).index = -1;
  }
  void addItem(Id name, std::string_view item) override { c(name).items.emplace_back(item); }
  int itemCount(Id name) const override { return static_cast<int>(c(name).items.size()); }
  void setItemIndex(Id name, int index) override {
    Control& x = c(name);
    x.index = index >= 0 && index < static_cast<int>(x.items.size()) ? index : -1;
  }
  int itemIndex(Id name) const override { return c(name).index; }
  void setChecked(Id name, bool v) override {
    Control& x = c(name);
    if (x.checked == v) return;
    x.checked = v;
    if (events != nullptr) events->click(name);
  }
  bool checked(Id name) const override { return c(name).checked; }
  void setRange(Id name, int min, int max) override {
    Control& x = c(name);
    x.min = min;
    x.max = max;
    setPosition(name, x.position);
  }
  void setPosition(Id name, int v) override {
    Control& x = c(name);
    v = std::clamp(v, x.min, std::max(x.min, x.max));
    if (x.position == v) return;
    x.position = v;
    if (events != nullptr) events->change(name);
  }
  int position(Id name) const override { return c(name).position; }
  void setGridColumns(Id name, int) override { c(name); }
  void setColumnWidth(Id name, int, int) override { c(name); }
  void setCell(Id name, int column, int row, std::string_view t) override {
    c(name).cells[{column, row}] = t;
  }
  std::string cell(Id name, int column, int row) const override {
    const auto& cells = c(name).cells;
    auto it = cells.find({column, row});
    return it == cells.end() ? std::string() : it->second;
  }
  void setCellColor(Id name, int column, int row, uint32_t rgb) override {
    c(name).cellColors[{column, row}] = rgb;
  }
  void repaintControl(Id name) override { ++c(name).repaints; }
  void setCellPainter(Id name, CellPainter painter) override {
    c(name);
    painters[name] = std::move(painter);
  }
  // The fill of cell (column, row) as the grid shows it now: its painter's colour when the grid
  // is drawn by its owner, else the colour last set for the cell.
  std::optional<uint32_t> cellColor(Id name, int column, int row) const {
    auto it = painters.find(name);
    if (it != painters.end() && it->second) return it->second(column, row);
    const auto& colors = c(name).cellColors;
    auto set = colors.find({column, row});
    if (set == colors.end()) return std::nullopt;
    return set->second;
  }

  void showTree(const tool::core::TreeContent& content) override {
    tree = content;
    selection.clear();
    current.reset();
    ++treeRebuilds;
  }
  std::vector<tool::core::TreeItemRef> selectedItems() const override { return selection; }
  std::optional<tool::core::TreeItemRef> currentItem() const override { return current; }
  void selectTreeItem(tool::core::TreeItemRef item) override { select({item}); }
  void showBusy(bool on, std::optional<Id> usable) override {
    busy = on;
    busyUsable = usable;
    ++busyChanges;
  }
  // Whether a user's action on the control acts now: its own enabled flag, and while a sequence
  // holds the line, only the controls that act while busy.
  bool acts(Id name) {
    if (!c(name).enabled.value_or(true)) return false;
    return !busy || tool::core::ActsWhileBusy(name, busyUsable);
  }
  void setWindowCaption(std::string_view v) override { windowCaption = v; }
  void setWindowEnabled(bool v) override { windowEnabled = v; }
  void bringToFront() override {}
  void repaint() override {}
  void setBusyCursor(bool) override {}
  void closeWindow() override {
    ++closeRequests;
    if (onClose) onClose();
  }
};

}  // namespace fakes
