/*
 * Drives the main window from start to close by wiring its controls and two timers to handlers
 * that work on one session. Activation prepares the window and starts timer 1, whose first tick
 * loads the project. After that the tree decides which slot is selected, and the item panel's
 * handlers write into that slot's record and set the modified flags. Those flags decide whether
 * closing asks about saving, and a close that goes through sends Finish once. Filling controls and
 * editing them run the same handlers, so a shared flag keeps the two apart.
 */
#include "tool/ui/MainLogic.h"

#include <charconv>

#include "common/pipe/PipeMessage.h"
#include "tool/link/ShortRequest.h"

namespace tool::ui {

namespace {

using piping::PipeMessageType;
using tool::model::kDeviceSlots;
using tool::model::kEmptyAddress;
using tool::model::kGroupSlots;
using tool::model::NodeRecord;
using tool::model::Slot;

// Decimal integer of the whole text (an optional sign, then digits), as the form's edits read it.
std::optional<long> ParseInt(const std::string& t) {
  // Empty text gives nullopt and not 0, so callers can leave a stored value alone while a box is
  // blank.
  if (t.empty()) return std::nullopt;
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars accepts a minus sign but no plus sign, so the plus is stepped over here: "+12"
  // gives 12.
  if (*b == '+') ++b;
  long v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  // The number must reach the end of the text. "12a" stops at the letter and " 12" fails at the
  // blank, since from_chars skips no spaces; a value too large for long is refused through the
  // error code.
  if (ec != std::errc() || p != e) return std::nullopt;
  return v;
}

constexpr int kVkDelete = 46;

}  // namespace

MainLogic::MainLogic(tool::core::Session& session)
    : session_(session), s_(session.state), form_(session.form()), view_(session.view()) {
  wire();
}

void MainLogic::wire() {
  auto& ev = session_.events();
  // The inner lambda outlives this method, so it holds the object pointer and the handler by
  // value. The MainLogic object must stay in place for as long as the session can raise events.
  auto click = [&](const char* name, void (MainLogic::*handler)()) {
    ev.onClick(name, [this, handler] { (this->*handler)(); });
  };
  click("DALI_Plug", &MainLogic::daliPlugClick);
  click("On_KNX", &MainLogic::onKnxClick);
  click("Off_KNX", &MainLogic::offKnxClick);
  click("Button35", &MainLogic::button35Click);
  click("Button36", &MainLogic::button36Click);
  click("Clear", &MainLogic::clearClick);
  click("Button1", &MainLogic::button1Click);
  click("Button2", &MainLogic::button2Click);
  click("Button3", &MainLogic::button3Click);
  click("Button17", &MainLogic::button17Click);
  click("Button19", &MainLogic::button19Click);
  click("AddNode", &MainLogic::addNodeClick);
  click("NodeSel_OK", &MainLogic::nodeSelOkClick);
  click("NodeSel_Cancel", &MainLogic::nodeSelCancelClick);
  click("AddGroup", &MainLogic::addGroupClick);
  click("GrupoSel_OK", &MainLogic::grupoSelOkClick);
  click("GrupoSel_Cancel", &MainLogic::grupoSelCancelClick);
  click("Delete", &MainLogic::deleteClick);
  click("TreeView1", &MainLogic::treeView1Click);
  ev.on("TreeView1", tool::core::ControlEvent::MouseUp, [this](int, int) { treeView1MouseUp(); });
  ev.onKeyUp("TreeView1", [this](int vk) { treeView1KeyUp(vk); });
  // The number is captured by value, so one handler serves the whole row of controls and still
  // knows which one changed. The current index is read when the event arrives.
  for (int n = 1; n <= 6; ++n)
    ev.onChange(comboParName(n),
                [this, n] { comboParChange(n, form_.itemIndex(comboParName(n))); });
  for (int g = 0; g < 16; ++g)
    ev.onClick(checkBoxName(g), [this, g] { checkGrupos(g, form_.checked(checkBoxName(g))); });
  for (int sc = 0; sc < 16; ++sc) ev.onChange(sceneEditName(sc), [this, sc] { edit3Change(sc); });
  ev.onChange("DirDali", [this] { dirDaliChange(); });

  auto& timers = session_.timers();
  timers.onTick(1, [this] { timer1Tick(); });
  timers.onTick(2, [this] { timer2Tick(); });
}

// ---- start ---------------------------------------------------------------------------------

void MainLogic::construct() {
  for (Slot slot : Slot::all())
    if (slot.isDevice()) s_.model.record(slot).TreePosition = 255;
  form_.showTree(TreeContent{});
}

void MainLogic::formCreate(bool channelOpen) {
  // Without a channel the window stays as designed; every exchange then fails on its own.
  if (!channelOpen) return;
  form_.setLeft("Panel1", 0);
  for (const char* name : {"Dimmer", "Emergencia"}) {
    // Both panels get the same place, so showing one over the other needs no further move.
    form_.setLeft(name, 0);
    form_.setTop(name, 32);
  }
}

void MainLogic::formActivate() {
  form_.setCaption("Button5", "On");
  // The steps below run once, on the first activation; later ones only set the caption above. They
  // must not run again, because ResetTable would throw away the loaded table.
  if (s_.FlagActivated) return;
  fillParameterLists();
  s_.model.ResetTable();
  form_.setWindowCaption(text::kCaptionLoading);
  form_.setBusyCursor(true);
  form_.setBusyCursor(false);
  form_.setGridColumns("StringGrid1", 2);
  form_.setColumnWidth("StringGrid1", 0, 180);
  form_.setColumnWidth("GridGrupos", 0, 40);
  // Row 0 and column 0 hold the captions, so cells lie one further than their numbers: row 1 is
  // "Node 0", row 64 is "Node 63", and column 16 is "G15".
  for (int r = 1; r <= 64; ++r) form_.setCell("GridGrupos", 0, r, "Node " + std::to_string(r - 1));
  for (int c = 1; c <= 16; ++c) form_.setCell("GridGrupos", c, 0, "G" + std::to_string(c - 1));
  form_.setWindowCaption(text::kCaption);
  form_.setWindowEnabled(true);
  for (const char* name : {"GrupoNodeSelection", "GrupoAddGrupo"}) {
    form_.setTop(name, 240);
    form_.setLeft(name, 198);
  }
  session_.transaction().setProgressVisible(false);
  s_.FlagActivated = true;
  // The project is not loaded here but on the first tick, after the table has been reset and the
  // lists filled.
  session_.timers().set(1, 1000);
}

// ---- timers --------------------------------------------------------------------------------

void MainLogic::timer1Tick() {
  if (s_.FlagLoaded) return;
  // Later ticks would do nothing; the timer is stopped so they do not run at all.
  session_.timers().set(1, 0);
  // The load rebuilds the tree and clears the Changed marks itself.
  session_.persistence().LoadProject();
  s_.FlagLoaded = true;
  // This value belongs to the whole image and not to one slot. It is therefore shown once after
  // the load, and treeView1Click leaves ComboPar6 out when it fills the panel.
  form_.setItemIndex("ComboPar6", s_.model.Image.FeedbackCyclic());
}

void MainLogic::timer2Tick() {
  form_.repaint();
}

void MainLogic::endRun() {
  if (finished_) return;
  // Set before sending, so that a second call, from formClose or at the end of the run, sends
  // nothing more.
  finished_ = true;
  ShortRequest(PipeMessageType::Finish).send(session_.channel());
}

// ---- connection ----------------------------------------------------------------------------

void MainLogic::daliPlugClick() {
  session_.ConnectClick();
}

// ---- KNX LED, O.K., Cancel, close ------------------------------------------------------------

void MainLogic::onKnxClick() {
  // When the session refuses, nothing is sent and the shape keeps its colour.
  if (!session_.AskConnectFirst()) return;
  ShortRequest(PipeMessageType::ProgLed).set(kProgLedOffset, kProgLedOn).send(session_.channel());
  form_.setColor("ShapeProgMode", kLime);
  form_.setWindowEnabled(true);
}

void MainLogic::offKnxClick() {
  if (!session_.AskConnectFirst()) return;
  ShortRequest(PipeMessageType::ProgLed).set(kProgLedOffset, kProgLedOff).send(session_.channel());
  form_.setColor("ShapeProgMode", kSilver);
  form_.setWindowEnabled(true);
}

bool MainLogic::okFlow(bool closeAfter) {
  form_.setEnabled("GridGrupos", false);
  session_.transaction().setProgressVisible(true);
  // "Saving data..." / "Saving script..." and the writes; a block that did not reach the plugin
  // keeps its flag, and the window stays open so the user does not lose the changes believing
  // they were stored.
  if (!session_.persistence().SaveChanges()) {
    view_.ask(text::kSaveFailed, BoxButtons::Ok);
    form_.setEnabled("GridGrupos", true);
    session_.transaction().setProgressVisible(false);
    return false;
  }
  // button35Click passes true because nothing has started the close yet. formClose passes false:
  // it is already inside a close and would otherwise start a second one. Only the failure path
  // above enables the grid again, since after a success the window is going away.
  if (closeAfter) form_.closeWindow();
  return true;
}

void MainLogic::button35Click() {
  // The result can be ignored: on failure okFlow has already told the user and left the window
  // open.
  okFlow(true);
}

void MainLogic::button36Click() {
  if (modified()) {
    if (view_.ask("Exit without save changes?", BoxButtons::YesNo) != BoxAnswer::Yes) return;
  }
  // Must be set before the window closes, because formClose reads it to skip "Save changes?"; the
  // user has already answered that here.
  s_.FlagExitNoSave = true;
  form_.closeWindow();
}

bool MainLogic::formClose() {
  // A close after Finish was sent goes through without a question.
  if (finished_) return true;
  // After O.K. has saved everything the flags are down, so its close passes here unasked.
  // Answering No closes and drops the changes; answering Yes closes only if the save succeeds.
  if (modified() && !s_.FlagExitNoSave) {
    if (view_.ask("Save changes?", BoxButtons::YesNo) == BoxAnswer::Yes) {
      if (!okFlow(false)) return false;
    }
  }
  endRun();
  return true;
}

void MainLogic::clearClick() {
  form_.setText("Memo1", "");
}

// ---- hidden test controls --------------------------------------------------------------------

void MainLogic::button1Click() {
  auto& script = s_.model.Script;
  // Fills first and then sets the markers, as the fill covers the whole image. Index 4000 requires
  // a script longer than that.
  script.fill(0xFF);
  script[0] = 0x11;
  script[1] = 0x22;
  script[2] = 0x33;
  script[3] = 0x44;
  script[4000] = 0x99;
  s_.model.FlagModificadoScript = true;
}

void MainLogic::button2Click() {
  session_.persistence().CargaScripts();
}

void MainLogic::button3Click() {
  s_.model.FlagModificado = true;
  s_.model.FlagFullRebuild = true;
  for (Slot slot : Slot::all()) {
    NodeRecord& r = s_.model.record(slot);
    // Each slot gets its own address, which makes the whole table occupied. Contents already in
    // the records, such as levels and memberships, stay.
    r.Address = slot.address();
    if (slot.isDevice()) {
      r.Kind = tool::model::kKindDevice;
      r.DeviceType = 1;
    } else {
      r.Kind = tool::model::kKindGroup;
    }
  }
  session_.RebuildTree();
  session_.EnableAll();
}

void MainLogic::button17Click() {
  s_.model.FlagModificado = true;
  s_.model.FlagFullRebuild = true;
  // Only the address is overwritten; the other fields of each record keep their values under the
  // empty mark.
  for (Slot slot : Slot::all()) s_.model.record(slot).Address = kEmptyAddress;
  s_.model.Script.fill(0xFF);
  s_.model.FlagModificadoScript = true;
  session_.RebuildTree();
  session_.EnableAll();
}

void MainLogic::button19Click() {
  // Stops timer 3, through which the ordinary connect runs, so that it cannot fire after the
  // session has been put online by hand.
  session_.timers().set(3, 0);
  view_.log("Conecting...");
  form_.repaintControl("Memo1");
  form_.setWindowEnabled(false);
  view_.log("Conected");
  session_.GoOnline();
}

// ---- tree ------------------------------------------------------------------------------------

std::optional<Slot> MainLogic::slotOf(const TreeItemRef& item) const {
  // A root stands for no slot. For other entries the root chooses the lookup, since positions are
  // counted separately for lights and groups; either lookup may also find nothing.
  if (item.isRoot()) return std::nullopt;
  return item.root == TreeRoot::Lights ? s_.model.SlotOfLight(item.position)
                                       : s_.model.SlotOfGroup(item.position);
}

void MainLogic::treeView1Click() {
  // GroupBox5 starts hidden and disabled, and only the branches for a device bring it back. A
  // root, a group or an entry without a slot therefore needs no cleaning up of its own.
  form_.setVisible("GroupBox5", false);
  form_.setEnabled("GroupBox5", false);
  form_.setVisible("BotonGrupos", true);
  const std::optional<TreeItemRef> item = form_.currentItem();
  // Undoes the move to 510 made below for a device shown offline; without this the panel would
  // stay down there for the next selection.
  form_.setTop("PanelConnectPlease", 384);
  // With nothing selected the other panels stay as they were.
  if (!item) return;
  form_.setVisible("PanelConnectPlease", false);

  if (item->isRoot()) {
    form_.setVisible("EditNodo", false);
    if (item->root == TreeRoot::Lights) {
      // The all-devices panel is for online use only: its operations do not check the mode, and
      // a recall without answers would zero every membership and scene. Offline it is hidden,
      // also when a disconnect refreshes the panels with this root selected.
      form_.setVisible("GroupDALILight", s_.FlagOnline);
      if (!s_.FlagOnline) form_.setVisible("PanelConnectPlease", true);
      form_.setVisible("GroupDALIGroup", false);
      form_.setTop("GroupDALILight", 72);
      form_.setLeft("GroupDALILight", 272);
    } else {
      form_.setVisible("GroupDALILight", false);
      form_.setVisible("GroupDALIGroup", true);
      form_.setTop("GroupDALIGroup", 28);
      form_.setLeft("GroupDALIGroup", 272);
    }
    return;
  }

  form_.setVisible("GroupDALILight", false);
  form_.setVisible("GroupDALIGroup", false);
  const std::optional<Slot> slot = slotOf(*item);
  if (!slot) {
    // The entry stands for no slot of its kind (a slot whose Kind does not match its root): the
    // selected slot stays as it was and there is no item to show.
    form_.setVisible("EditNodo", false);
    return;
  }
  // Has to be set before the panel is used, because the item handlers write to SelectedSlot and
  // are not told which slot is shown.
  s_.model.SelectedSlot = *slot;
  const bool group = slot->isGroup();

  form_.setVisible("GroupBox3", true);
  if (s_.FlagOnline) {
    form_.setVisible("PanelConnectPlease", false);
    for (const char* name : {"GroupLocalize", "GroupBox2", "GroupBox3", "BotonGrupos",
                             "BotonEnviarGrupos", "Button27", "ButtonEnviaEscenasNodo"})
      form_.setVisible(name, true);
    form_.setTop("GroupBox5", 240);
    // A group has no membership box, so the boxes that stay are placed higher: GroupBox3 at 10
    // instead of 72, GroupLocalize at 122 instead of 182.
    if (group) {
      form_.setVisible("GroupBox5", false);
      form_.setEnabled("GroupBox5", false);
      form_.setTop("GroupLocalize", 122);
      form_.setTop("GroupBox3", 10);
    } else {
      form_.setVisible("GroupBox5", true);
      form_.setEnabled("GroupBox5", true);
      form_.setTop("GroupLocalize", 182);
      form_.setTop("GroupBox3", 72);
    }
  } else {
    form_.setVisible("PanelConnectPlease", true);
    form_.setVisible("GroupLocalize", false);
    form_.setVisible("GroupBox2", false);
    form_.setVisible("GroupBox3", true);
    form_.setTop("GroupBox3", 8);
    // Offline a device still shows its memberships, at 122 under GroupBox3, and the notice moves
    // down to 510 to clear them. A group leaves the notice at 384.
    if (!group) {
      form_.setVisible("GroupBox5", true);
      form_.setEnabled("GroupBox5", true);
      form_.setTop("GroupBox5", 122);
      // The online branch shows these again, so hiding them here lasts only until the next
      // selection made while online.
      for (const char* name :
           {"BotonGrupos", "BotonEnviarGrupos", "Button27", "ButtonEnviaEscenasNodo"})
        form_.setVisible(name, false);
      form_.setTop("PanelConnectPlease", 510);
    }
  }

  form_.repaint();
  // Holds back comboParChange, checkGrupos and edit3Change while the controls are filled. If it
  // were left set, real edits would be ignored; if it were never set, merely selecting a device
  // would mark the table as modified.
  s_.FlagFilling = true;
  showMembership(*slot);
  // The lists need one index each, while the record packs the switch-on and fade times into a
  // single byte, so the values are taken from the prepared copy.
  const tool::model::ShownParameters shown = s_.model.NormaliseForDisplay(*slot);
  form_.setItemIndex("ComboPar1", shown.powerOnLevel);
  form_.setItemIndex("ComboPar2", shown.switchOnNewValue);
  form_.setItemIndex("ComboPar3", shown.switchOnTime);
  form_.setItemIndex("ComboPar5", shown.fadeTime);
  form_.setItemIndex("ComboPar4", shown.switchOffTime);
  s_.FlagFilling = false;

  form_.setVisible("EditNodo", true);
  form_.setText("DirDali", std::to_string(s_.model.record(*slot).Address));
  // Read back from the box and not from the record, since dirDaliChange may have replaced an
  // address of 64 or more while online. Unreadable text counts as 0.
  s_.AddressAtSelection = static_cast<int>(ParseInt(form_.text("DirDali")).value_or(0));
}

void MainLogic::treeView1MouseUp() {
  // A single entry is fully handled by treeView1Click; only a selection of several hides the
  // panels, as they can show just one slot.
  if (form_.selectedItems().size() <= 1) return;
  form_.setVisible("EditNodo", false);
  form_.setVisible("GroupDALIGroup", false);
  form_.setVisible("GroupDALILight", false);
  form_.setVisible("PanelConnectPlease", true);
}

void MainLogic::treeView1KeyUp(int virtualKey) {
  // Deleting comes before the refresh, so the panels show the table that is left. The refresh also
  // serves keys that merely move the selection.
  if (virtualKey == kVkDelete) deleteClick();
  treeView1Click();
}

// ---- Add Node, Add Group ---------------------------------------------------------------------

void MainLogic::addNodeClick() {
  // Disables the window until the panel is answered; the early return below and both answer
  // handlers undo it with EnableAll.
  session_.DisableAll();
  if (s_.model.CountDevices() >= kDeviceSlots) {
    view_.ask("Max number of nodes reached", BoxButtons::Ok);
    session_.EnableAll();
    return;
  }
  form_.clearItems("ComboBoxNodeSelection");
  nodeSelSlots_.clear();
  // OK writes nothing when the type has no choice, so the first type is preset.
  if (form_.itemIndex("ComboBoxType") < 0) form_.setItemIndex("ComboBoxType", 0);
  // Each free device goes into the list and into nodeSelSlots_ at the same position. With devices
  // 4 and 9 as the first free ones, position 1 is device 9, and nodeSelOkClick relies on that.
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || s_.model.isUsed(slot)) continue;
    form_.addItem("ComboBoxNodeSelection", std::to_string(slot.index()));
    nodeSelSlots_.push_back(slot);
  }
  form_.setItemIndex("ComboBoxNodeSelection", 0);
  s_.model.FlagModificado = true;
  form_.setTop("GrupoNodeSelection", 240);
  form_.setLeft("GrupoNodeSelection", 198);
  form_.setVisible("GrupoNodeSelection", true);
  form_.setFocus("NodeSel_OK");
}

void MainLogic::nodeSelOkClick() {
  form_.setVisible("GrupoNodeSelection", false);
  const int pos = form_.itemIndex("ComboBoxNodeSelection");
  const int type = form_.itemIndex("ComboBoxType");
  // Guards against a missing choice and against a position outside the vector; the record is then
  // left alone while the tree and controls are still refreshed.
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

void MainLogic::nodeSelCancelClick() {
  form_.setVisible("GrupoNodeSelection", false);
  session_.EnableAll();
}

void MainLogic::addGroupClick() {
  session_.DisableAll();
  if (s_.model.CountGroups() >= kGroupSlots) {
    view_.ask("Max number of groups reached", BoxButtons::Ok);
    session_.EnableAll();
    return;
  }
  form_.clearItems("ComboBoxGrupo");
  groupSelSlots_.clear();
  // The same pairing of list and vector, here with groupSelSlots_; the text shown is the group's
  // address, so it must not be used as a slot index.
  for (Slot slot : Slot::all()) {
    if (!slot.isGroup() || s_.model.isUsed(slot)) continue;
    form_.addItem("ComboBoxGrupo", std::to_string(slot.address()));
    groupSelSlots_.push_back(slot);
  }
  form_.setItemIndex("ComboBoxGrupo", 0);
  s_.model.FlagModificado = true;
  form_.setTop("GrupoAddGrupo", 240);
  form_.setLeft("GrupoAddGrupo", 198);
  form_.setVisible("GrupoAddGrupo", true);
  form_.setFocus("GrupoSel_OK");
}

void MainLogic::grupoSelOkClick() {
  form_.setVisible("GrupoAddGrupo", false);
  const int pos = form_.itemIndex("ComboBoxGrupo");
  if (pos >= 0 && pos < static_cast<int>(groupSelSlots_.size())) {
    const Slot slot = groupSelSlots_[static_cast<std::size_t>(pos)];
    NodeRecord& r = s_.model.record(slot);
    r.Address = slot.address();
    // Without the matching kind the tree entry would stand for no slot, and selecting or deleting
    // the group would not work.
    r.Kind = tool::model::kKindGroup;
  }
  session_.RebuildTree();
  session_.EnableAll();
  form_.setFocus("AddGroup");
}

void MainLogic::grupoSelCancelClick() {
  form_.setVisible("GrupoAddGrupo", false);
  session_.EnableAll();
}

// ---- Delete ----------------------------------------------------------------------------------

void MainLogic::finishDelete() {
  // The tree is rebuilt before the root is selected, as entries from before the deletion may no
  // longer exist, and the panels are refreshed last, from the new selection.
  session_.RebuildTree();
  form_.selectTreeItem(TreeItemRef{TreeRoot::Lights, -1});
  treeView1Click();
  s_.model.FlagModificado = true;
}

void MainLogic::deleteClick() {
  const std::vector<TreeItemRef> selection = form_.selectedItems();
  if (selection.empty()) {
    view_.ask("Select an item first", BoxButtons::Ok);
    return;
  }
  if (selection.size() > 1) {
    if (view_.ask("Delete items. Do you really want to continue?", BoxButtons::YesNo) !=
        BoxAnswer::Yes)
      return;
    // Marks first and clears afterwards, so that every entry is looked up in the unchanged table.
    // A slot reached twice is cleared once, and a root in the selection marks nothing.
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
  if (view_.ask("Delete item. Do you really want to continue?", BoxButtons::YesNo) !=
      BoxAnswer::Yes)
    return;
  // The address is shown before the slot is cleared, while the record still holds it.
  form_.setText("DirDali", std::to_string(selected().Address));
  // Relies on the last click having made the selected entry the SelectedSlot; the check above
  // turns away entries for which that did not happen.
  s_.model.ClearSlot(s_.model.SelectedSlot);
  finishDelete();
}

void MainLogic::removeEmptyGroup(int g) {
  session_.RemoveEmptyGroup(g);
}

void MainLogic::dirDaliChange() {
  if (!s_.FlagOnline || inDirDaliChange_) return;
  const std::optional<long> v = ParseInt(form_.text("DirDali"));
  // Addresses below 64 stand as typed, and so does text that is no number. Typing 64 on the slot
  // with index 7 puts "7" back, with the guard set so that this change does not run the handler
  // again.
  if (!v || *v < 64) return;
  inDirDaliChange_ = true;
  form_.setText("DirDali", std::to_string(s_.model.SelectedSlot.index()));
  inDirDaliChange_ = false;
}

// ---- item panel ------------------------------------------------------------------------------

void MainLogic::fillParameterLists() {
  if (s_.ListsFilled) return;
  s_.ListsFilled = true;
  form_.clearItems("ComboPar1");
  // The item's index is what gets stored, so this entry must stay first: it makes index 0 the last
  // value and lets index 1 to 100 equal the percentage. In the same way "Yes" is 0 and "No" is 1
  // below.
  form_.addItem("ComboPar1", "Last value");
  for (int n = 1; n <= 100; ++n) form_.addItem("ComboPar1", std::to_string(n) + "%");
  for (const char* name : {"ComboPar2", "ComboPar6"}) {
    form_.clearItems(name);
    form_.addItem(name, "Yes");
    form_.addItem(name, "No");
  }
  for (const char* name : {"ComboPar3", "ComboPar4", "ComboPar5"}) {
    form_.clearItems(name);
    for (int n = 0; n <= 15; ++n) form_.addItem(name, std::to_string(n));
  }
}

void MainLogic::comboParChange(int n, int index) {
  // An index below 0 means no choice, and one above 255 would not fit the byte it is stored in.
  if (s_.FlagFilling || index < 0 || index > 255) return;
  s_.model.FlagModificado = true;
  const auto v = static_cast<uint8_t>(index);
  NodeRecord& r = selected();
  switch (n) {
    case 1:
      r.PowerOnLevel = v;
      break;
    case 2:
      r.SwitchOnNewValue = v;
      break;
    case 3:
      // Replaces only the lower half of the shared byte: 0xA4 with a choice of 9 becomes 0xA9, and
      // the fade time A is kept.
      r.OnFadeTimes = static_cast<uint8_t>((r.OnFadeTimes & 0xF0) | (v & 0x0F));
      break;
    case 4:
      r.SwitchOffTime = v;
      break;
    case 5:
      // Moves the choice into the upper half: 0xA9 with a choice of 3 becomes 0x39, and the
      // switch-on time 9 is kept.
      r.OnFadeTimes = static_cast<uint8_t>((r.OnFadeTimes & 0x0F) | ((v << 4) & 0xF0));
      break;
    case 6:
      s_.model.Image.FeedbackCyclic() = v;
      break;
    default:
      break;
  }
}

void MainLogic::showMembership(Slot slot) {
  const NodeRecord& r = s_.model.record(slot);
  for (int sc = 0; sc < 16; ++sc)
    form_.setText(sceneEditName(sc), std::to_string(r.SceneLevel[sc]));
  // Remembered and restored because the caller may be filling too; clearing the flag outright
  // would let the combo boxes set afterwards count as edits.
  const bool before = s_.FlagFilling;
  s_.FlagFilling = true;
  for (int g = 0; g < 16; ++g) form_.setChecked(checkBoxName(g), r.GroupMember[g] != 0);
  s_.FlagFilling = before;
}

void MainLogic::checkGrupos(int g, bool checked) {
  if (s_.FlagFilling || g < 0 || g >= kGroupSlots) return;
  if (checked) {
    // The group is made to exist before the membership is stored, so the record does not refer to
    // a group missing from the tree.
    session_.EnsureGroup(g);  // a new group is listed at once
    selected().GroupMember[g] = 1;
  } else {
    // Unlike the group matrix, the panel keeps an emptied group and asks nothing.
    selected().GroupMember[g] = 0;
  }
  s_.model.FlagModificado = true;
}

void MainLogic::edit3Change(int scene) {
  if (s_.FlagFilling || scene < 0 || scene >= 16) return;
  const std::string name = sceneEditName(scene);
  std::optional<long> v = ParseInt(form_.text(name));
  // A box that is blank or half typed keeps the stored level and does not mark the table.
  if (!v) return;
  // The level is one byte, so 0 to 255 is accepted; 300 or -1 turns into 0 instead of being cut to
  // its low byte, which would make 300 a 44.
  if (*v > 255 || *v < 0) {
    form_.setText(name, "0");  // runs this handler again, which stores the 0
    v = 0;
  }
  selected().SceneLevel[scene] = static_cast<uint8_t>(*v);
  s_.model.FlagModificado = true;
}

}  // namespace tool::ui
