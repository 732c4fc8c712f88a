#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel/Channel.h"
#include "platform/clock/Clock.h"
#include "tool/link/ToolView.h"
#include "tool/link/Transaction.h"
#include "tool/model/ProjectPersistence.h"
#include "tool/ui/Form.h"
#include "tool/ui/ToolState.h"

namespace tool::ui {

// Texts the window shows; they are the system's own and stay exactly as they are.
namespace text {
inline constexpr std::string_view kAppTitle = "Orvel Sitra. Powered by Brannok";
inline constexpr std::string_view kCaptionAtCreation = "Orvel v1.4.2";
inline constexpr std::string_view kCaptionLoading = "Loading.................";
inline constexpr std::string_view kCaption = "Orvel. Sitra";
inline constexpr std::string_view kVersion = "v 1.4.2";
inline constexpr std::string_view kModeOfflineStart = "Mode : Offline";
inline constexpr std::string_view kModeOffline = "Mode: Offline";
inline constexpr std::string_view kModeOnline = "Mode: Online";
inline constexpr std::string_view kConnectFirst = "Please connect first to bus";
inline constexpr std::string_view kSaveFailed =
    "The changes could not be written: they did not reach the project. Please try again.";
}  // namespace text

// The handlers of the main window (TForm1) without any toolkit: every flow of the window's modes,
// connection, tree and item panel runs here against the Form and ToolView interfaces, so it runs
// the same in the Qt window and in tests.
class MainLogic {
 public:
  // Hooks into the gateway transaction and the operations built elsewhere; unset hooks do nothing.
  struct Hooks {
    std::function<void()> timer5Tick;     // blink (after the cancel lapse)
    std::function<void()> treeDblClick;   // device parameter panel
    std::function<void()> button18Click;  // hidden variant of System Extension
  };

  // What the window talks through: the channel (the tool's PipeClient), the clock, the block
  // load and save, and the gateway transaction (cancel flag, progress bar).
  struct Services {
    platform::ClientChannel& channel;
    platform::Clock& clock;
    tool::model::ProjectPersistence& persistence;
    tool::Transaction& transaction;
  };

  MainLogic(ToolState& state, Form& form, ToolView& view, Services services);

  Hooks& hooks() { return hooks_; }
  ToolState& state() { return s_; }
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
  void timer3Tick();
  void timer4Tick();
  void timer5Tick();

  // Connection and the shared operations of the window.
  void daliPlugClick();
  void reconnect();
  void askConnectFirst();
  void disableAll();
  void enableAll();

  // KNX LED, O.K., Cancel, close, log.
  void onKnxClick();
  void offKnxClick();
  void button35Click();
  void button36Click();
  // Runs when the window is about to close (every way); false keeps it open.
  bool formClose();
  void clearClick();
  void buttonCancelOperationClick();

  // Hidden test controls.
  void button1Click();
  void button2Click();
  void button3Click();
  void button17Click();
  void button18Click();
  void button19Click();

  // Tree and items.
  void rebuildTree();
  void treeView1Click();
  void treeView1MouseUp();
  void treeView1KeyUp(int virtualKey);
  void treeView1DblClick();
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

  // The enable set of DisableAll/EnableAll, in its order.
  static const std::vector<std::string_view>& enableSet();

 private:
  void connectExchange();
  void goOnline();
  void disconnectOnline();
  bool okFlow(bool closeAfter);
  bool modified() const { return s_.model.FlagModificado || s_.model.FlagModificadoScript; }
  void finishDelete();
  std::optional<tool::model::Slot> slotOf(const TreeItemRef& item) const;
  tool::model::NodeRecord& selected() { return s_.model.record(s_.model.SelectedSlot); }

  ToolState& s_;
  Form& form_;
  ToolView& view_;
  Services io_;
  Hooks hooks_;
  std::vector<tool::model::Slot> nodeSelSlots_;
  std::vector<tool::model::Slot> groupSelSlots_;
  bool inDirDaliChange_ = false;
  bool finished_ = false;
};

}  // namespace tool::ui
