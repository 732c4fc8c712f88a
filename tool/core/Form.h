#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/core/Controls.h"

namespace tool::core {

// The two roots of the device tree.
enum class TreeRoot { Lights = 0, Groups = 1 };

// One selected tree entry: a root (position -1) or the entry at a 0-based position under it.
struct TreeItemRef {
  TreeRoot root = TreeRoot::Lights;
  int position = -1;
  bool isRoot() const { return position < 0; }
  bool operator==(const TreeItemRef&) const = default;
};

struct TreeContent {
  std::vector<std::string> lights;
  std::vector<std::string> groups;
};

// The controls of the main window as the core sees them: named by their identity (`ctl::Name`,
// ControlIds.h), with the properties the handlers set. The Qt window implements it; tests use
// the strict fake form.
class Form {
 public:
  virtual ~Form() = default;

  virtual void setVisible(Control control, bool visible) = 0;
  // The control's own visible flag (not its parents').
  virtual bool controlVisible(Control control) const = 0;
  virtual void setEnabled(Control control, bool enabled) = 0;
  virtual void setTop(Control control, int top) = 0;
  virtual void setLeft(Control control, int left) = 0;
  // Caption of a button, label or box.
  virtual void setCaption(Control control, std::string_view caption) = 0;
  virtual std::string caption(Control control) const = 0;
  // Text of an edit field; setting it runs the field's change handler, as typing does.
  virtual void setText(Control control, std::string_view text) = 0;
  virtual std::string text(Control control) const = 0;
  virtual void setColor(Control control, uint32_t rgb) = 0;
  virtual void setFocus(Control control) = 0;

  // Drop-down lists. Setting the item index does not run the change handler (only the user does).
  virtual void clearItems(Control control) = 0;
  virtual void addItem(Control control, std::string_view item) = 0;
  virtual int itemCount(Control control) const = 0;
  virtual void setItemIndex(Control control, int index) = 0;
  virtual int itemIndex(Control control) const = 0;

  // Check boxes; setting the state runs the box's click handler when the state changes.
  virtual void setChecked(Control control, bool checked) = 0;
  virtual bool checked(Control control) const = 0;

  // Sliders. Setting the position (clamped to the range) raises the slider's Change when the
  // position changes, as a user's move does.
  virtual void setRange(Control control, int min, int max) = 0;
  virtual void setPosition(Control control, int position) = 0;
  virtual int position(Control control) const = 0;

  // Grids.
  virtual void setGridColumns(Control control, int columns) = 0;
  virtual void setColumnWidth(Control control, int column, int width) = 0;
  virtual void setCell(Control control, int column, int row, std::string_view text) = 0;
  virtual std::string cell(Control control, int column, int row) const = 0;
  // The fill of one cell (what the grid's drawing gives it), as RGB.
  virtual void setCellColor(Control control, int column, int row, uint32_t rgb) = 0;
  virtual void repaintControl(Control control) = 0;
  // A grid whose owner draws its cells: whenever the grid paints, `painter` gives the background
  // colour (RGB) of cell (column, row), so the grid always shows the owner's present data; the
  // cell's text is drawn over it.
  using CellPainter = std::function<uint32_t(int column, int row)>;
  virtual void setCellPainter(Control control, CellPainter painter) = 0;

  // The tree.
  virtual void showTree(const TreeContent& content) = 0;
  // All selected items in tree order, and the item the user clicked last (if it is selected).
  virtual std::vector<TreeItemRef> selectedItems() const = 0;
  virtual std::optional<TreeItemRef> currentItem() const = 0;
  virtual void selectTreeItem(TreeItemRef item) = 0;

  // While a sequence holds the line (busy), every control but those that act while busy
  // (ActsWhileBusy, Controls.h) is disabled; the state the tool gave each control comes back
  // when it ends, so the first click after the end acts.
  virtual void showBusy(bool busy, std::optional<Control> usable) = 0;

  // The window.
  virtual void setWindowCaption(std::string_view caption) = 0;
  virtual void setWindowEnabled(bool enabled) = 0;
  virtual void bringToFront() = 0;
  virtual void repaint() = 0;
  virtual void setBusyCursor(bool busy) = 0;
  virtual void closeWindow() = 0;
};

}  // namespace tool::core
