/*
 * Holds in memory what window logic sets on its form, so tests can read it back without a screen.
 * The setters reach a control through c(), which creates it on first use, while the const getters
 * look it up and fall back to a default. Text and check box setters pass real changes on to the
 * callbacks, which may call back into the form. Tree content and selection are kept apart from the
 * controls, and showing a new tree drops the selection.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tool/ui/Form.h"

namespace uitest {

// A form for the window logic without any toolkit: keeps every property the handlers set, by
// control name, and runs the change handlers the way the real controls do (an edit's text and a
// check box's state run their handler when they change; a list's item index does not).
class FakeForm : public tool::ui::Form {
 public:
  struct Control {
    // Empty until a setter runs, so a test can tell "never set" from "set to false" or 0.
    std::optional<bool> visible, enabled;
    std::optional<int> top, left;
    std::string caption, text;
    std::optional<uint32_t> color;
    std::vector<std::string> items;
    int index = -1;
    bool checked = false;
    int focusCount = 0;
  };

  // The transparent std::less<> lets find() take a string_view without building a std::string.
  std::map<std::string, Control, std::less<>> controls;
  tool::ui::TreeContent tree;
  std::vector<tool::ui::TreeItemRef> selection;
  std::optional<tool::ui::TreeItemRef> current;
  std::string windowCaption;
  bool windowEnabled = true;
  std::map<int, int> timers;  // timer -> interval (0 stopped)
  int treeRebuilds = 0;
  std::vector<std::string> enableCalls;  // "Name+" / "Name-" in call order
  int closeRequests = 0;

  std::function<void(const std::string&)> onTextChanged;
  std::function<void(const std::string&, bool)> onChecked;
  std::function<void()> onClose;

  // Map nodes don't move, so the reference stays valid while other controls are added. Writing
  // through it bypasses the change callbacks.
  Control& c(std::string_view name) {
    auto it = controls.find(name);
    if (it == controls.end()) it = controls.emplace(std::string(name), Control{}).first;
    return it->second;
  }
  bool visible(std::string_view name) { return c(name).visible.value_or(false); }

  // Selects tree items as a click would (the last one becomes the current item).
  void select(std::vector<tool::ui::TreeItemRef> items) {
    // Runs no handler; a test has to raise the click itself.
    selection = std::move(items);
    current = selection.empty() ? std::nullopt : std::optional(selection.back());
  }

  void setVisible(std::string_view name, bool v) override { c(name).visible = v; }
  void setEnabled(std::string_view name, bool v) override {
    c(name).enabled = v;
    // Logged even when the state stays the same, so repeated calls show up too.
    enableCalls.push_back(std::string(name) + (v ? "+" : "-"));
  }
  void setTop(std::string_view name, int v) override { c(name).top = v; }
  void setLeft(std::string_view name, int v) override { c(name).left = v; }
  void setCaption(std::string_view name, std::string_view v) override { c(name).caption = v; }
  void setText(std::string_view name, std::string_view v) override {
    Control& x = c(name);
    // Ends the recursion when a handler writes the text back: "300" reset to "0" runs the handler
    // once more, and a further "0" stops here. The new text is stored before the callback so that
    // the handler reads it.
    if (x.text == v) return;
    x.text = v;
    if (onTextChanged) onTextChanged(std::string(name));
  }
  // Const, so it can't go through c(); an unknown name gives an empty string and adds no control.
  std::string text(std::string_view name) const override {
    auto it = controls.find(name);
    return it == controls.end() ? std::string() : it->second.text;
  }
  void setColor(std::string_view name, uint32_t rgb) override { c(name).color = rgb; }
  void setFocus(std::string_view name) override { ++c(name).focusCount; }
  void clearItems(std::string_view name) override {
    c(name).items.clear();
    c(name).index = -1;
  }
  void addItem(std::string_view name, std::string_view item) override {
    c(name).items.emplace_back(item);
  }
  int itemCount(std::string_view name) const override {
    auto it = controls.find(name);
    return it == controls.end() ? 0 : static_cast<int>(it->second.items.size());
  }
  void setItemIndex(std::string_view name, int index) override {
    Control& x = c(name);
    // Items must be added before the index is set: with three items 2 is kept, but 3, or any index
    // on an empty list, becomes -1.
    x.index = index >= 0 && index < static_cast<int>(x.items.size()) ? index : -1;
  }
  int itemIndex(std::string_view name) const override {
    auto it = controls.find(name);
    return it == controls.end() ? -1 : it->second.index;
  }
  void setChecked(std::string_view name, bool v) override {
    Control& x = c(name);
    if (x.checked == v) return;
    x.checked = v;
    if (onChecked) onChecked(std::string(name), v);
  }
  bool checked(std::string_view name) const override {
    auto it = controls.find(name);
    return it != controls.end() && it->second.checked;
  }
  // Grid calls leave no trace, so tests can't check cells through this form.
  void setGridColumns(std::string_view, int) override {}
  void setColumnWidth(std::string_view, int, int) override {}
  void setCell(std::string_view, int, int, std::string_view) override {}
  void repaintControl(std::string_view) override {}
  void showTree(const tool::ui::TreeContent& content) override {
    // The selection refers to entries of the previous tree, so it is dropped and has to be made
    // again after each rebuild.
    tree = content;
    selection.clear();
    current.reset();
    ++treeRebuilds;
  }
  std::vector<tool::ui::TreeItemRef> selectedItems() const override { return selection; }
  std::optional<tool::ui::TreeItemRef> currentItem() const override { return current; }
  void selectTreeItem(tool::ui::TreeItemRef item) override { select({item}); }
  void setWindowCaption(std::string_view v) override { windowCaption = v; }
  void setWindowEnabled(bool v) override { windowEnabled = v; }
  void bringToFront() override {}
  void repaint() override {}
  void setBusyCursor(bool) override {}
  // Only counts the request and tells the callback; no other state changes.
  void closeWindow() override {
    ++closeRequests;
    if (onClose) onClose();
  }
  // Nothing fires by itself; only the last interval asked for is kept.
  void setTimer(int timer, int intervalMs) override { timers[timer] = intervalMs; }
};

}  // namespace uitest
