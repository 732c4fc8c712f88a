#include "tool/ui/DeviceTree.h"

#include <array>

#include "tool/core/Controls.h"
#include "tool/core/DeviceSelection.h"
#include "tool/core/FormText.h"

namespace tool::ui {

namespace {

constexpr int kVkDelete = 46;

int DesignedTop(Control name) {
  return tool::core::Designed(name).top;
}
int DesignedLeft(Control name) {
  return tool::core::Designed(name).left;
}

using tool::model::kDeviceSlots;
using tool::model::kEmptyAddress;
using tool::model::kGroupSlots;
using tool::model::NodeRecord;
using tool::model::Slot;

}  // namespace

DeviceTree::DeviceTree(tool::core::Session& session, ItemPanel& items)
    : session_(session),
      s_(session.state),
      form_(session.form()),
      view_(session.view()),
      items_(items) {
  auto& ev = session_.events();
  ev.onClick(ctl::Tree, [this] { treeView1Click(); });
  ev.on(ctl::Tree, tool::core::ControlEvent::MouseUp, [this](int, int) { treeView1MouseUp(); });
  ev.onKeyUp(ctl::Tree, [this](int vk) { treeView1KeyUp(vk); });
  ev.onClick(ctl::AddNode, [this] { addNodeClick(); });
  ev.onClick(ctl::AddNodeOk, [this] { nodeSelOkClick(); });
  ev.onClick(ctl::AddNodeCancel, [this] { nodeSelCancelClick(); });
  ev.onClick(ctl::AddGroup, [this] { addGroupClick(); });
  ev.onClick(ctl::AddGroupOk, [this] { grupoSelOkClick(); });
  ev.onClick(ctl::AddGroupCancel, [this] { grupoSelCancelClick(); });
  ev.onClick(ctl::Delete, [this] { deleteClick(); });
}

// A position counts only within its own root, so position 0 under Lights and position 0 under
// Groups are different slots. A root, or a position that no slot of that kind holds, gives
// nullopt, and callers must check for it.
std::optional<Slot> DeviceTree::slotOf(const TreeItemRef& item) const {
  if (item.isRoot()) return std::nullopt;
  return item.root == TreeRoot::Lights ? s_.model.SlotOfLight(item.position)
                                       : s_.model.SlotOfGroup(item.position);
}

void DeviceTree::treeView1Click() {
  showSelection();
  session_.SelectionShown();
}

void DeviceTree::showSelection() {
  form_.setVisible(ctl::MembershipBox, false);
  form_.setEnabled(ctl::MembershipBox, false);
  form_.setVisible(ctl::RecallGroupsOfDevice, true);
  const std::optional<TreeItemRef> item = form_.currentItem();
  form_.setTop(ctl::OnlineModeNotice, DesignedTop(ctl::OnlineModeNotice));

  std::optional<Slot> slot;
  Selection selection = Selection::Nothing;
  if (item && item->isRoot()) {
    selection = item->root == TreeRoot::Lights ? Selection::LightsRoot : Selection::GroupsRoot;
  } else if (item) {
    // An entry that stands for no slot of its kind leaves the selected slot as it was.
    slot = slotOf(*item);
    selection = !slot ? Selection::NoSlot : slot->isGroup() ? Selection::Group : Selection::Device;
  }
  const SelectionRow& row = SelectionRowOf(selection, s_.FlagOnline);
  if (row.selects && slot) s_.model.SelectedSlot = *slot;
  applyLayout(row);
  if (!row.selects || !slot) return;

  form_.repaint();
  s_.FlagFilling = true;
  items_.showMembership(*slot);
  const tool::model::ShownParameters shown = s_.model.NormaliseForDisplay(*slot);
  form_.setItemIndex(ctl::PowerOnLevelList, shown.powerOnLevel);
  form_.setItemIndex(ctl::SwitchOnNewValueList, shown.switchOnNewValue);
  form_.setItemIndex(ctl::SwitchOnTimeList, shown.switchOnTime);
  form_.setItemIndex(ctl::FadeTimeList, shown.fadeTime);
  form_.setItemIndex(ctl::SwitchOffTimeList, shown.switchOffTime);
  s_.FlagFilling = false;

  applyPanel(ctl::ItemPanel, row.editNodo);
  form_.setText(ctl::AddressEdit, std::to_string(s_.model.record(*slot).Address));
  s_.AddressAtSelection =
      static_cast<int>(tool::core::FormInt(form_.text(ctl::AddressEdit)).value_or(0));
}

void DeviceTree::applyPanel(Control name, const PanelState& panel) {
  auto place = [&](const Place& p, bool top) {
    if (p.kind == Place::Kind::Keep) return;
    const int value = p.kind == Place::Kind::At ? p.value
                      : top                     ? DesignedTop(name)
                                                : DesignedLeft(name);
    if (top)
      form_.setTop(name, value);
    else
      form_.setLeft(name, value);
  };
  if (panel.show != Show::Keep) form_.setVisible(name, panel.show == Show::Yes);
  place(panel.top, true);
  place(panel.left, false);
}

void DeviceTree::applyLayout(const SelectionRow& row) {
  // The item panel is hidden at once; a row that shows it shows it once it is filled.
  if (row.editNodo.show == Show::No) applyPanel(ctl::ItemPanel, row.editNodo);
  applyPanel(ctl::AllDevicesPanel, row.allDevices);
  applyPanel(ctl::AllGroupsPanel, row.allGroups);
  applyPanel(ctl::OnlineModeNotice, row.connectPlease);
  applyPanel(ctl::LocalizeBox, row.localize);
  applyPanel(ctl::AddressBox, row.address);
  applyPanel(ctl::ParametersBox, row.parameters);
  applyPanel(ctl::MembershipBox, row.membership);
  if (row.membership.show != Show::Keep)
    form_.setEnabled(ctl::MembershipBox, row.membership.show == Show::Yes);
  if (row.membershipButtons != Show::Keep)
    for (const Control name :
         {ctl::RecallGroupsOfDevice, ctl::SendGroupsOfDevice, ctl::RecallScenesOfDevice,
          ctl::SendScenesOfDevice, ctl::SendChangesOfDevice})
      form_.setVisible(name, row.membershipButtons == Show::Yes);
}

void DeviceTree::treeView1MouseUp() {
  if (form_.selectedItems().size() <= 1) return;
  form_.setVisible(ctl::ItemPanel, false);
  form_.setVisible(ctl::AllGroupsPanel, false);
  form_.setVisible(ctl::AllDevicesPanel, false);
  form_.setVisible(ctl::OnlineModeNotice, true);
  session_.SelectionShown();
}

// The delete comes first so that the refresh after it shows the table as it then is; the refresh
// also runs when the user declines or another key was released.
void DeviceTree::treeView1KeyUp(int virtualKey) {
  if (virtualKey == kVkDelete) deleteClick();
  treeView1Click();
}

void DeviceTree::addNodeClick() {
  session_.DisableAll();
  if (s_.model.CountDevices() >= kDeviceSlots) {
    view_.ask("Max number of nodes reached", BoxButtons::Ok);
    session_.EnableAll();
    return;
  }
  form_.clearItems(ctl::AddNodeAddress);
  nodeSelSlots_.clear();
  if (form_.itemIndex(ctl::AddNodeType) < 0) form_.setItemIndex(ctl::AddNodeType, 0);
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || s_.model.isUsed(slot)) continue;
    form_.addItem(ctl::AddNodeAddress, std::to_string(slot.index()));
    nodeSelSlots_.push_back(slot);
  }
  form_.setItemIndex(ctl::AddNodeAddress, 0);
  s_.model.MarkModified();
  form_.setTop(ctl::AddNodePanel, DesignedTop(ctl::AddNodePanel));
  form_.setLeft(ctl::AddNodePanel, DesignedLeft(ctl::AddNodePanel));
  form_.setVisible(ctl::AddNodePanel, true);
  form_.setFocus(ctl::AddNodeOk);
}

void DeviceTree::nodeSelOkClick() {
  form_.setVisible(ctl::AddNodePanel, false);
  const int pos = form_.itemIndex(ctl::AddNodeAddress);
  const int type = form_.itemIndex(ctl::AddNodeType);
  if (pos >= 0 && pos < static_cast<int>(nodeSelSlots_.size()) && type >= 0) {
    s_.model.AddDevice(nodeSelSlots_[static_cast<std::size_t>(pos)], static_cast<uint8_t>(type));
  }
  session_.RebuildTree();
  form_.repaintControl(ctl::GroupMatrix);
  session_.EnableAll();
  form_.setFocus(ctl::AddNode);
}

void DeviceTree::nodeSelCancelClick() {
  form_.setVisible(ctl::AddNodePanel, false);
  session_.EnableAll();
}

void DeviceTree::addGroupClick() {
  session_.DisableAll();
  if (s_.model.CountGroups() >= kGroupSlots) {
    view_.ask("Max number of groups reached", BoxButtons::Ok);
    session_.EnableAll();
    return;
  }
  form_.clearItems(ctl::AddGroupNumber);
  groupSelSlots_.clear();
  for (Slot slot : Slot::all()) {
    if (!slot.isGroup() || s_.model.isUsed(slot)) continue;
    form_.addItem(ctl::AddGroupNumber, std::to_string(slot.address()));
    groupSelSlots_.push_back(slot);
  }
  form_.setItemIndex(ctl::AddGroupNumber, 0);
  s_.model.MarkModified();
  form_.setTop(ctl::AddGroupPanel, DesignedTop(ctl::AddGroupPanel));
  form_.setLeft(ctl::AddGroupPanel, DesignedLeft(ctl::AddGroupPanel));
  form_.setVisible(ctl::AddGroupPanel, true);
  form_.setFocus(ctl::AddGroupOk);
}

void DeviceTree::grupoSelOkClick() {
  form_.setVisible(ctl::AddGroupPanel, false);
  const int pos = form_.itemIndex(ctl::AddGroupNumber);
  if (pos >= 0 && pos < static_cast<int>(groupSelSlots_.size())) {
    s_.model.AddGroup(groupSelSlots_[static_cast<std::size_t>(pos)].address());
  }
  session_.RebuildTree();
  session_.EnableAll();
  form_.setFocus(ctl::AddGroup);
}

void DeviceTree::grupoSelCancelClick() {
  form_.setVisible(ctl::AddGroupPanel, false);
  session_.EnableAll();
}

void DeviceTree::finishDelete() {
  // The parameter and emergency panels may show a device just deleted.
  tool::core::CloseDevicePanels(session_);
  session_.RebuildTree();
  form_.selectTreeItem(TreeItemRef{TreeRoot::Lights, -1});
  treeView1Click();
  s_.model.MarkModified();
}

void DeviceTree::deleteClick() {
  const std::vector<TreeItemRef> selection = form_.selectedItems();
  if (selection.empty()) {
    view_.ask("Select an item first", BoxButtons::Ok);
    return;
  }
  if (selection.size() > 1) {
    // A deletion takes a deliberate Yes: Return and Escape keep the entries.
    if (view_.ask("Delete items. Do you really want to continue?", BoxButtons::YesNoDestructive) !=
        BoxAnswer::Yes)
      return;
    std::array<bool, tool::model::kSlotCount> marked{};
    for (const TreeItemRef& item : selection)
      if (auto slot = slotOf(item)) marked[static_cast<std::size_t>(slot->index())] = true;
    for (Slot slot : Slot::all()) {
      if (!marked[static_cast<std::size_t>(slot.index())]) continue;
      form_.setText(ctl::AddressEdit, std::to_string(s_.model.record(slot).Address));
      s_.model.ClearSlot(slot);
    }
    finishDelete();
    return;
  }
  // An entry that stands for no slot of its kind did not move SelectedSlot when it was selected:
  // deleting SelectedSlot then would clear the device selected before it, so such an entry is
  // refused like a root.
  if (selection.front().isRoot() || !slotOf(selection.front())) {
    view_.ask("Select an item first", BoxButtons::Ok);
    return;
  }
  if (view_.ask("Delete item. Do you really want to continue?", BoxButtons::YesNoDestructive) !=
      BoxAnswer::Yes)
    return;
  form_.setText(ctl::AddressEdit, std::to_string(selected().Address));
  s_.model.ClearSlot(s_.model.SelectedSlot);
  finishDelete();
}

void DeviceTree::removeEmptyGroup(int g) {
  session_.RemoveEmptyGroup(g);
}

}  // namespace tool::ui
