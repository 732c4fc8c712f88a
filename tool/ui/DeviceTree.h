#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "tool/ui/ItemPanel.h"
#include "tool/ui/SelectionLayout.h"
#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The device tree `TreeView1` and its panels: selection (TreeView1Click shows the item panel,
// the all-devices or the all-groups panel, or "Please connect first", as the row of
// kSelectionLayout for the selection and the mode says), multi-selection, the
// Delete key, "Add Node" and "Add Group" with their panels, Delete and RemoveEmptyGroup.
class DeviceTree {
 public:
  DeviceTree(tool::core::Session& session, ItemPanel& items);

  // Shows the selection, then tells the session (the blink follows it).
  void treeView1Click();
  void treeView1MouseUp();
  void treeView1KeyUp(int virtualKey);
  void addNodeClick();
  void nodeSelOkClick();
  void nodeSelCancelClick();
  void addGroupClick();
  void grupoSelOkClick();
  void grupoSelCancelClick();
  void deleteClick();
  void removeEmptyGroup(int g);

 private:
  void showSelection();
  void finishDelete();
  void applyLayout(const SelectionRow& row);
  void applyPanel(Control name, const PanelState& panel);
  std::optional<tool::model::Slot> slotOf(const TreeItemRef& item) const;
  const tool::model::NodeRecord& selected() const { return s_.model.record(s_.model.SelectedSlot); }

  tool::core::Session& session_;
  tool::core::SessionState& s_;
  Form& form_;
  tool::ToolView& view_;
  ItemPanel& items_;
  std::vector<tool::model::Slot> nodeSelSlots_;
  std::vector<tool::model::Slot> groupSelSlots_;
};

}  // namespace tool::ui
