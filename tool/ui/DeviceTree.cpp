#include "tool/ui/DeviceTree.h"

#include <array>

#include "tool/core/Controls.h"
#include "tool/core/DeviceSelection.h"
#include "tool/core/FormText.h"

namespace tool::ui {

namespace {

constexpr int kVkDelete = 46;

int DesignedTop(std::string_view name) {
  return tool::core::Designed(name).top;
}
int DesignedLeft(std::string_view name) {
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
  ev.onClick("TreeView1", [this] { treeView1Click(); });
  ev.on("TreeView1", tool::core::ControlEvent::MouseUp, [this](int, int) { treeView1MouseUp(); });
  ev.onKeyUp("TreeView1", [this](int vk) { treeView1KeyUp(vk); });
  ev.onClick("AddNode", [this] { addNodeClick(); });
  ev.onClick("NodeSel_OK", [this] { nodeSelOkClick(); });
  ev.onClick("NodeSel_Cancel", [this] { nodeSelCancelClick(); });
  ev.onClick("AddGroup", [this] { addGroupClick(); });
  ev.onClick("GrupoSel_OK", [this] { grupoSelOkClick(); });
  ev.onClick("GrupoSel_Cancel", [this] { grupoSelCancelClick(); });
  ev.onClick("Delete", [this] { deleteClick(); });
}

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
  form_.setVisible("GroupBox5", false);
  form_.setEnabled("GroupBox5", false);
  form_.setVisible("BotonGrupos", true);
  const std::optional<TreeItemRef> item = form_.currentItem();
  form_.setTop("PanelConnectPlease", DesignedTop("PanelConnectPlease"));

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
  form_.setItemIndex("ComboPar1", shown.powerOnLevel);
  form_.setItemIndex("ComboPar2", shown.switchOnNewValue);
  form_.setItemIndex("ComboPar3", shown.switchOnTime);
  form_.setItemIndex("ComboPar5", shown.fadeTime);
  form_.setItemIndex("ComboPar4", shown.switchOffTime);
  s_.FlagFilling = false;

  applyPanel("EditNodo", row.editNodo);
  form_.setText("DirDali", std::to_string(s_.model.record(*slot).Address));
  s_.AddressAtSelection = static_cast<int>(tool::core::FormInt(form_.text("DirDali")).value_or(0));
}

void DeviceTree::applyPanel(std::string_view name, const PanelState& panel) {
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
  if (row.editNodo.show == Show::No) applyPanel("EditNodo", row.editNodo);
  applyPanel("GroupDALILight", row.allDevices);
  applyPanel("GroupDALIGroup", row.allGroups);
  applyPanel("PanelConnectPlease", row.connectPlease);
  applyPanel("GroupLocalize", row.localize);
  applyPanel("GroupBox2", row.address);
  applyPanel("GroupBox3", row.parameters);
  applyPanel("GroupBox5", row.membership);
  if (row.membership.show != Show::Keep)
    form_.setEnabled("GroupBox5", row.membership.show == Show::Yes);
  if (row.membershipButtons != Show::Keep)
    for (const char* name : {"BotonGrupos", "BotonEnviarGrupos", "Button27",
                             "ButtonEnviaEscenasNodo", "ButtonSendChangesNodo"})
      form_.setVisible(name, row.membershipButtons == Show::Yes);
}

void DeviceTree::treeView1MouseUp() {
  if (form_.selectedItems().size() <= 1) return;
  form_.setVisible("EditNodo", false);
  form_.setVisible("GroupDALIGroup", false);
  form_.setVisible("GroupDALILight", false);
  form_.setVisible("PanelConnectPlease", true);
  session_.SelectionShown();
}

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
  form_.clearItems("ComboBoxNodeSelection");
  nodeSelSlots_.clear();
  if (form_.itemIndex("ComboBoxType") < 0) form_.setItemIndex("ComboBoxType", 0);
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || s_.model.isUsed(slot)) continue;
    form_.addItem("ComboBoxNodeSelection", std::to_string(slot.index()));
    nodeSelSlots_.push_back(slot);
  }
  form_.setItemIndex("ComboBoxNodeSelection", 0);
  s_.model.FlagModificado = true;
  form_.setTop("GrupoNodeSelection", DesignedTop("GrupoNodeSelection"));
  form_.setLeft("GrupoNodeSelection", DesignedLeft("GrupoNodeSelection"));
  form_.setVisible("GrupoNodeSelection", true);
  form_.setFocus("NodeSel_OK");
}

void DeviceTree::nodeSelOkClick() {
  form_.setVisible("GrupoNodeSelection", false);
  const int pos = form_.itemIndex("ComboBoxNodeSelection");
  const int type = form_.itemIndex("ComboBoxType");
  if (pos >= 0 && pos < static_cast<int>(nodeSelSlots_.size()) && type >= 0) {
    const Slot slot = nodeSelSlots_[static_cast<std::size_t>(pos)];
    NodeRecord& r = s_.model.record(slot);
    r.Address = slot.address();
    r.DeviceType = static_cast<uint8_t>(type);
  }
  session_.RebuildTree();
  form_.repaintControl("GridGrupos");
  session_.EnableAll();
  form_.setFocus("AddNode");
}

void DeviceTree::nodeSelCancelClick() {
  form_.setVisible("GrupoNodeSelection", false);
  session_.EnableAll();
}

void DeviceTree::addGroupClick() {
  session_.DisableAll();
  if (s_.model.CountGroups() >= kGroupSlots) {
    view_.ask("Max number of groups reached", BoxButtons::Ok);
    session_.EnableAll();
    return;
  }
  form_.clearItems("ComboBoxGrupo");
  groupSelSlots_.clear();
  for (Slot slot : Slot::all()) {
    if (!slot.isGroup() || s_.model.isUsed(slot)) continue;
    form_.addItem("ComboBoxGrupo", std::to_string(slot.address()));
    groupSelSlots_.push_back(slot);
  }
  form_.setItemIndex("ComboBoxGrupo", 0);
  s_.model.FlagModificado = true;
  form_.setTop("GrupoAddGrupo", DesignedTop("GrupoAddGrupo"));
  form_.setLeft("GrupoAddGrupo", DesignedLeft("GrupoAddGrupo"));
  form_.setVisible("GrupoAddGrupo", true);
  form_.setFocus("GrupoSel_OK");
}

void DeviceTree::grupoSelOkClick() {
  form_.setVisible("GrupoAddGrupo", false);
  const int pos = form_.itemIndex("ComboBoxGrupo");
  if (pos >= 0 && pos < static_cast<int>(groupSelSlots_.size())) {
    const Slot slot = groupSelSlots_[static_cast<std::size_t>(pos)];
    NodeRecord& r = s_.model.record(slot);
    r.Address = slot.address();
    r.Kind = tool::model::kKindGroup;
  }
  session_.RebuildTree();
  session_.EnableAll();
  form_.setFocus("AddGroup");
}

void DeviceTree::grupoSelCancelClick() {
  form_.setVisible("GrupoAddGrupo", false);
  session_.EnableAll();
}

void DeviceTree::finishDelete() {
  // The parameter and emergency panels may show a device just deleted.
  tool::core::CloseDevicePanels(session_);
  session_.RebuildTree();
  form_.selectTreeItem(TreeItemRef{TreeRoot::Lights, -1});
  treeView1Click();
  s_.model.FlagModificado = true;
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
      form_.setText("DirDali", std::to_string(s_.model.record(slot).Address));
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
  form_.setText("DirDali", std::to_string(selected().Address));
  s_.model.ClearSlot(s_.model.SelectedSlot);
  finishDelete();
}

void DeviceTree::removeEmptyGroup(int g) {
  session_.RemoveEmptyGroup(g);
}

}  // namespace tool::ui
