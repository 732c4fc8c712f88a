#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel/Channel.h"
#include "platform/clock/Clock.h"
#include "tool/core/ControlEvents.h"
#include "tool/core/Form.h"
#include "tool/core/KnownGear.h"
#include "tool/core/SequenceRunner.h"
#include "tool/core/SessionState.h"
#include "tool/core/Texts.h"
#include "tool/core/WindowTimers.h"
#include "tool/link/PipeClient.h"
#include "tool/link/ToolView.h"
#include "tool/link/Transaction.h"
#include "tool/model/ProjectPersistence.h"

namespace tool::core {

// How a frame of a sequence goes out.
struct FrameOptions {
  // Up to three attempts until the device answers, the request back in the fields after a final
  // failure; clear: one attempt, the raw answer in the fields.
  bool restore = true;
  // The request's trace line when the frame trace is on (the broadcast buttons never trace).
  bool trace = true;
};

// What an operation needs before it starts, checked by the one entry (Session::Enter) in this
// order, before anything is sent: the tool is idle (another sequence holds the line: the click
// does nothing), online ("Please connect first to bus" otherwise), a device is selected (the
// selected slot is a device of the project with a short address; otherwise nothing is sent and
// the device's panels close), and the user answered OK to the operation's question.
struct Entry {
  std::string_view name;  // what runs, for the busy state
  bool online = true;
  bool device = false;
  std::string_view question{};  // an OK/Cancel box; empty: none
  // After anything but OK the window is brought to the front again (the sends of groups and
  // scenes).
  bool frontAfterDecline = false;
  // A control of the operation's own that stays usable while it runs (the dimming slider while
  // its level goes out).
  std::optional<Control> usable{};
};

// One run of the tool, without any toolkit: the state and flags (SessionState), the channel's
// PipeClient with the one sequence runner on it, the gateway transaction's state (FlagCancel,
// progress), the block load and save, the window's five timers on the Clock, the control events,
// and the shared operations every part of the tool calls (AskConnectFirst, DisableAll/EnableAll,
// Reconnect, RebuildTree, the connection, the entry of an operation).
//
// It is composed outside the window: the program and the tests build it over a channel, a clock,
// a Form (the controls) and a ToolView (log, questions, progress), then wire the units of the
// tool to its events. The window only raises events and shows what it is told.
class Session final : private tool::ToolCommands {
 public:
  // channel: the tool's end of the channel (the session keeps its own PipeClient over it).
  Session(platform::ClientChannel& channel, platform::Clock& clock, Form& form, ToolView& view);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SessionState state;

  Form& form() { return form_; }
  // The window's view: log, questions, "Cancel Operation", progress.
  tool::ToolView& view() { return view_; }
  platform::Clock& clock() { return clock_; }
  tool::PipeClient& pipe() { return pipe_; }
  // The one runner of every sequence on the channel.
  SequenceRunner& runner() { return runner_; }
  const SequenceRunner& runner() const { return runner_; }
  tool::Transaction& transaction() { return transaction_; }
  tool::model::ProjectPersistence& persistence() { return persistence_; }
  WindowTimers& timers() { return timers_; }
  ControlEvents& events() { return events_; }
  const ControlEvents& events() const { return events_; }
  tool::model::ProjectModel& model() { return state.model; }
  // What each gear is known to hold (groups and scenes), for this session.
  KnownGear& known() { return known_; }

  // ---- shared operations ------------------------------------------------------------------
  // True when online; otherwise brings the window to the front with "Please connect first to
  // bus" (OK) and returns false. Every DALI action starts with it.
  bool AskConnectFirst();
  // The enable set of long operations and the Add panels, in its order.
  void DisableAll();
  // The same set enabled, and the four buttons of "Member of Group(s)" made visible.
  void EnableAll();
  // After a lost ETS link: disconnect, connect again 100 ms later (Timer3's connect), and wait up
  // to 10 x 100 ms for it; a cancel ends the wait. True when the tool is online again.
  Task<bool> Reconnect();
  // Every occupied slot under its root, whatever its Kind. The selection and the item panel
  // agree afterwards: the item the panel showed is selected again and its panel filled anew, a
  // root stays selected, and an item that is gone leaves nothing selected and its panel hidden.
  void RebuildTree();
  // The tree rebuilt when the table no longer reads as it lists it (the model's TreeChanged):
  // after each control's handler while no sequence runs, and at the end of each sequence.
  void RefreshTree();
  // The tree entry of a slot in use.
  std::optional<TreeItemRef> EntryOf(tool::model::Slot slot) const;
  // A device joined group g (0..15): the group exists from now on; a new group is listed at once.
  void EnsureGroup(int g);
  // A device left group g: when no device is a member any more, asks "This group does not
  // contain any node, delete group?" and on Yes removes the group (Kind 0xFF) from the table
  // and the tree.
  void RemoveEmptyGroup(int g);
  // Appends a line to the log.
  void Log(std::string_view line) { view_.log(line); }
  // How far the running operation is, in words under the progress bar ("Detect: address 12,
  // 13 of 64, 3 found so far"); the bar alone cannot say it. Empty words hide them; they are
  // gone once the operation's loop has ended (its closing questions say nothing of how far it is)
  // and once the line is free again.
  void ProgressWords(std::string_view words);
  // "<what>: device k of m (Node a)" for the device `slot` of a loop over the devices in use.
  void DeviceProgress(std::string_view what, tool::model::Slot slot);

  // ---- sequences ---------------------------------------------------------------------------
  // The one entry of every operation: the Entry's preconditions, then the body as a sequence on
  // the runner (its frames, pauses, questions). False when another sequence holds the line.
  //   s.Enter({.name = ctl::Detect.name(), .question = kAskDetect},
  //           [&s](auto) { return Detect(s); });
  using Body = std::function<Task<void>(std::optional<tool::model::Slot> device)>;
  bool Enter(const Entry& entry, Body body);
  // One frame of a sequence: D from Edit2 now, the trace line, the transaction.
  //   const FrameReply r = co_await s.Send(cmd::QueryDeviceType(a));
  Task<FrameReply> Send(const tool::dali::Request& request, FrameOptions options = {});
  // A frame written by hand (C, D1, D2 and D as they stand; tests), no trace line.
  Task<FrameReply> Send(tool::GatewayFrame frame, bool restore);
  // Time on the session's clock inside a sequence.
  Task<void> Pause(int64_t ms) { return runner_.Pause(ms); }
  // "Cancelled", once per operation whatever asks for it.
  void LogCancelled();
  // "Cancel Operation": FlagCancel set, the button hidden, the exchange in flight given its end.
  void CancelOperation();

  // ---- gateway frames ---------------------------------------------------------------------
  // The frame header value: the integer value of the hidden edit Edit2, read now (every caller
  // sets D from it right before each exchange).
  int32_t HeaderValue() const;
  // A frame with D from Edit2: the request of a builder of the command table (tool::cmd).
  tool::GatewayFrame Frame(const tool::dali::Request& request) const;
  uint8_t& FlagCancel() { return transaction_.FlagCancel; }
  // The running operation is to end before its next frame: "Cancel Operation" was clicked, or
  // the gateway was lost.
  bool StopRequested() const { return transaction_.FlagCancel != 0 || transaction_.GatewayLost; }
  bool GatewayLost() const { return transaction_.GatewayLost; }

  // ---- connection ---------------------------------------------------------------------------
  // DALI_Plug: offline starts Timer3 (the connect runs 100 ms later), online disconnects.
  void ConnectClick();
  // The connect exchange and its outcomes, each failure with what the installer can do about it.
  // own: Timer3's connect, which shows "Cancel Operation" while it waits and, cancelled, ends
  // offline ("Connect cancelled ..."); a reconnection's is not its own (the operation's cancel
  // ends the operation).
  Task<void> ConnectExchange(bool own);
  // The online mode after a successful connect (also the hidden Button19).
  void GoOnline();
  // The offline mode after Disconnect.
  void DisconnectOnline();
  // The gateway went away in the middle of an exchange: one log line, the offline mode with its
  // LED (the plugin is told to close the connection), and no frame until the user connects
  // again; every command then asks to connect first.
  void EndOnLostGateway();

  // ---- closing while a sequence runs --------------------------------------------------------
  // The window is to close (close box, Cancel, O.K.) while a sequence runs: it is cancelled and
  // ends first; then the table goes back to what it was when the operation
  // started (a cancelled operation leaves a half-read table that must never be saved or offered
  // for saving) and `close` runs the close flow again.
  void CloseAfterOperation(std::function<void()> close);
  bool ClosePending() const { return static_cast<bool>(pendingClose_); }
  // Runs `then` once no sequence holds the line (at once when none does): what a sequence does
  // after its own end (O.K. closes the window once the project is saved).
  void AfterSequence(std::function<void()> then);
  // The table, the PreviousTable and FlagModificado as they were when the running sequence
  // started; the tree shows them.
  void RestoreTableFromBefore();

  // ---- the line as the window shows it --------------------------------------------------
  // The tree's click has shown what is selected (the item panel filled, or hidden): what acts on
  // the selected item (the blink) follows it. Listeners run in the order they were added.
  void SelectionShown();
  void onSelectionShown(std::function<void()> listener);
  // What the tool puts back on the line before it ends, so that the lights and the gateway stay
  // as the window showed them (a blinking light, the KNX LED the tool switched on): `due` says
  // whether the step has anything to do, `run` is its sequence.
  struct LeaveStep {
    std::function<bool()> due;
    std::function<Task<void>()> run;
  };
  void onLeave(LeaveStep step);
  // Online and a step is due.
  bool LeaveDue() const;
  // The due steps, in the order they were added. A cancel of the operation that ended before
  // the close has done its work: the steps' frames go out.
  Task<void> LeaveLine();

  // The enable set, in the order DisableAll and EnableAll walk it.
  static constexpr std::array<Control, 18> kEnableSet{ctl::TreePanel,
                                                      ctl::EmergencyPanel,
                                                      ctl::DeviceParametersPanel,
                                                      ctl::Tree,
                                                      ctl::Cancel,
                                                      ctl::Ok,
                                                      ctl::Connect,
                                                      ctl::SendGroupsAndScenes,
                                                      ctl::SendChanges,
                                                      ctl::LocalizeOn,
                                                      ctl::LocalizeOff,
                                                      ctl::KnxLedOn,
                                                      ctl::KnxLedOff,
                                                      ctl::RecallGroupsAndScenes,
                                                      ctl::Blink,
                                                      ctl::RecallGroupsOfAll,
                                                      ctl::RecallScenesOfAll,
                                                      ctl::MembershipBox};

 private:
  // ToolCommands, for the block load.
  void rebuildTree() override { RebuildTree(); }
  void disableAll() override { DisableAll(); }
  void enableAll() override { EnableAll(); }
  // The preconditions of an entry, then its body.
  Task<void> Entered(Entry entry, Body body);
  // The runner became busy or idle.
  void BusyChanged(bool busy, std::optional<Control> usable);
  // A sequence starts (the table as it stands is kept) and ends (what waited for the line runs).
  void OperationStarted();
  void OperationEnded();
  // A message without an answer.
  void Post(const std::array<uint8_t, piping::kShortSize>& message);
  // Offline as the mode shows it: captions, LED, the panels of the online mode hidden.
  void ShowOffline();
  // After the tree was rebuilt: the selection as it was (see RebuildTree).
  void KeepSelection(std::optional<TreeItemRef> before, bool itemShown);

  Form& form_;
  platform::Clock& clock_;
  tool::PipeClient pipe_;
  WindowTimers timers_;
  tool::ToolView& view_;
  ControlEvents events_;
  tool::Transaction transaction_;
  SequenceRunner runner_;
  bool cancelledTold_ = false;  // this operation has logged "Cancelled"
  tool::model::ProjectPersistence persistence_;
  KnownGear known_;
  bool connectCancelled_ = false;  // "Cancel Operation" came while the connect waited
  bool sequenceEnding_ = false;    // the tree is brought up to date at a sequence's end
  // The project as it stood when the running operation started, and the close that waits for
  // its end.
  tool::model::ProjectModel::Kept before_{};
  std::function<void()> pendingClose_;
  std::vector<std::function<void()>> afterSequence_;
  std::vector<std::function<void()>> selectionListeners_;
  std::vector<LeaveStep> leaveSteps_;
};

}  // namespace tool::core
