#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/core/Session.h"

namespace tool::ui {

using tool::core::Form;
using tool::core::kLime;
using tool::core::kRed;
using tool::core::kSilver;
using tool::core::TreeContent;
using tool::core::TreeItemRef;
using tool::core::TreeRoot;
namespace text = tool::core::text;

// The handlers of the main window (TForm1) without any toolkit: start, the project load and
// repaint timers, the KNX LED, O.K./Cancel/close, the hidden test controls, the device tree and
// the item panel. It wires itself to the session's control events and timers; the shared
// operations (connection, enable set, tree rebuild) are the session's.
class MainLogic {
 public:
  explicit MainLogic(tool::core::Session& session);

  tool::core::SessionState& state() { return s_; }
  bool finished() const { return finished_; }

  // Start. channelOpen: the channel could be opened at creation.
  void construct();
  void formCreate(bool channelOpen);
  // Sends Finish when the run ends without the close flow having sent it (the plugin must not
  // wait for ever).
  void endRun();
  void formActivate();

  // Timers.
  void timer1Tick();
  void timer2Tick();

  // Connection (the session's).
  void daliPlugClick();

  // KNX LED, O.K., Cancel, close, log.
  void onKnxClick();
  void offKnxClick();
  void button35Click();
  void button36Click();
  // Runs when the window is about to close (every way); false keeps it open.
  bool formClose();
  void clearClick();

  // Hidden test controls.
  void button1Click();
  void button2Click();
  void button3Click();
  void button17Click();
  void button19Click();

  // Tree and items.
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
  void dirDaliChange();

  // Item panel editing.
  void fillParameterLists();
  // n = 1..6 (ComboPar1..ComboPar6); index = the item the user chose.
  void comboParChange(int n, int index);
  void showMembership(tool::model::Slot slot);
  void checkGrupos(int g, bool checked);
  void edit3Change(int scene);

  // Names of the controls the handlers find by number.
  static std::string checkBoxName(int g) { return "CheckBox" + std::to_string(g + 2); }
  static std::string sceneEditName(int s) { return "Edit" + std::to_string(s + 3); }
  static std::string comboParName(int n) { return "ComboPar" + std::to_string(n); }

 private:
  void wire();
  bool okFlow(bool closeAfter);
  bool modified() const { return s_.model.FlagModificado || s_.model.FlagModificadoScript; }
  void finishDelete();
  std::optional<tool::model::Slot> slotOf(const TreeItemRef& item) const;
  tool::model::NodeRecord& selected() { return s_.model.record(s_.model.SelectedSlot); }

  tool::core::Session& session_;
  tool::core::SessionState& s_;
  Form& form_;
  tool::ToolView& view_;
  std::vector<tool::model::Slot> nodeSelSlots_;
  std::vector<tool::model::Slot> groupSelSlots_;
  bool inDirDaliChange_ = false;
  bool finished_ = false;
};

}  // namespace tool::ui
