#include "tool/core/Session.h"

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/pipe/PipeMessage.h"
#include "tool/core/DeviceSelection.h"
#include "tool/core/FormText.h"
#include "tool/core/TreeLabels.h"
#include "tool/link/ShortRequest.h"

namespace tool::core {

namespace {

using piping::PipeMessageType;
using tool::model::kEmptyAddress;
using tool::model::NodeRecord;
using tool::model::Slot;

// Design intervals of the timers that run from the window's creation.
constexpr int kTimer2RepaintMs = 500;
constexpr int kTimer4ProgressMs = 500;
constexpr int kTimer5CancelMs = 2000;
constexpr int kTimer3ConnectMs = 100;
constexpr int kReconnectWaits = 10;
constexpr int kReconnectWaitMs = 100;
constexpr std::string_view kConnectName = "Connect";

}  // namespace

Session::Session(platform::ClientChannel& channel, platform::Clock& clock, Form& form,
                 ToolView& view)
    : form_(form),
      clock_(clock),
      pipe_(channel, clock),
      timers_(clock),
      view_(view),
      transaction_(view),
      runner_(*this, pipe_, clock),
      persistence_(state.model, runner_, view, *this) {
  // "Cancel Operation" belongs to the transaction: it sets FlagCancel and hides itself.
  events_.onClick(ctl::CancelOperation, [this] { CancelOperation(); });
  // A handler that changed what the tree lists has it rebuilt when it ends; a sequence it
  // started does so at its own end.
  events_.setAfterEvents([this] {
    if (!runner_.busy()) RefreshTree();
  });
  runner_.setBusyListener(
      [this](bool busy, std::optional<Control> usable) { BusyChanged(busy, usable); });
  timers_.onTick(3, [this] {
    // One-shot: the connect runs once per start; while another sequence holds the line it
    // goes out as soon as the line is free.
    timers_.set(3, 0);
    runner_.StartWhenIdle(ConnectExchange(true), kConnectName);
  });
  timers_.onTick(4, [this] { transaction_.Timer4Tick(); });
  timers_.onTick(5, [this] { transaction_.Timer5Tick(); });
  timers_.set(2, kTimer2RepaintMs);
  timers_.set(4, kTimer4ProgressMs);
  timers_.set(5, kTimer5CancelMs);
}

bool Session::AskConnectFirst() {
  if (state.FlagOnline) return true;
  view_.ask(text::kConnectFirst, BoxButtons::Ok);
  return false;
}

void Session::DisableAll() {
  for (const Control name : kEnableSet) form_.setEnabled(name, false);
}

void Session::EnableAll() {
  for (const Control name : kEnableSet) form_.setEnabled(name, true);
  for (const Control name :
       {ctl::RecallGroupsOfDevice, ctl::SendGroupsOfDevice, ctl::RecallScenesOfDevice,
        ctl::SendScenesOfDevice, ctl::SendChangesOfDevice})
    form_.setVisible(name, true);
}

void Session::EnsureGroup(int g) {
  if (state.model.EnsureGroup(g)) RebuildTree();
}

void Session::RemoveEmptyGroup(int g) {
  if (!Slot::group(g) || state.model.GroupHasMembers(g)) return;
  if (view_.ask(text::kAskDeleteEmptyGroup, BoxButtons::YesNo) != BoxAnswer::Yes) return;
  if (state.model.RemoveGroup(g)) RebuildTree();
}

void Session::RebuildTree() {
  const std::optional<TreeItemRef> before = form_.currentItem();
  const bool itemShown = form_.controlVisible(ctl::ItemPanel);
  TreeContent content;
  for (Slot slot : Slot::all()) {
    const NodeRecord& r = state.model.record(slot);
    if (r.Address == kEmptyAddress) continue;
    if (slot.isDevice())
      content.lights.push_back(DeviceLabel(r.DeviceType, r.Address));
    else
      content.groups.push_back(GroupLabel(r.Address));
  }
  form_.showTree(content);
  form_.repaint();
  state.model.TreeShown();
  KeepSelection(before, itemShown);
}

void Session::RefreshTree() {
  if (state.model.TreeChanged()) RebuildTree();
}

std::optional<TreeItemRef> Session::EntryOf(Slot slot) const {
  // The tree lists the occupied device slots under "DALI Lights" and the group slots under
  // "DALI Groups", each in table order.
  if (!state.model.isUsed(slot)) return std::nullopt;
  int position = 0;
  for (Slot s : Slot::all()) {
    if (s == slot) break;
    if (s.isDevice() == slot.isDevice() && state.model.isUsed(s)) ++position;
  }
  return TreeItemRef{slot.isDevice() ? TreeRoot::Lights : TreeRoot::Groups, position};
}

void Session::KeepSelection(std::optional<TreeItemRef> before, bool itemShown) {
  if (before && before->isRoot()) {
    form_.selectTreeItem(*before);
    return;
  }
  if (!itemShown) return;
  if (const std::optional<TreeItemRef> entry = EntryOf(state.model.SelectedSlot)) {
    // The same item again. A sequence that rebuilt the tree (a search, Detect, the address
    // change, a recall), while it ran or at its end, may have changed what the panel shows: it
    // is filled from the table as it is now. The panel's own edits (a group check box
    // registering its group) rebuild it with the panel already showing the table.
    form_.selectTreeItem(*entry);
    if (runner_.busy() || sequenceEnding_) events_.click(ctl::Tree);
    return;
  }
  // The item is gone: nothing is selected, and no panel shows it or acts on it.
  form_.setVisible(ctl::ItemPanel, false);
  CloseDevicePanels(*this);
  SelectionShown();
}

int32_t Session::HeaderValue() const {
  // The edit holds "255"; a text that is no integer would be refused by the form's conversion,
  // so the designed value stands in for it.
  const std::optional<long> v = FormInt(form_.text(ctl::FrameHeader));
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return tool::gateway::kHeaderValue;
  return static_cast<int32_t>(*v);
}

tool::GatewayFrame Session::Frame(const tool::dali::Request& request) const {
  return tool::MakeFrame(request.code(), request.d1(), request.d2(), HeaderValue());
}

// ---- connection ----------------------------------------------------------------------------

void Session::ConnectClick() {
  if (state.FlagOnline)
    DisconnectOnline();
  else
    timers_.set(3, kTimer3ConnectMs);
}

Task<void> Session::ConnectExchange(bool own) {
  view_.log("Conecting...");
  form_.repaintControl(ctl::Log);
  form_.setWindowEnabled(false);
  // A gateway that is gone keeps the plugin waiting for the bus's time-outs: the connect of its
  // own can be cancelled meanwhile (inside a reconnection the operation's "Cancel Operation" is
  // shown already, and ends the operation).
  const uint8_t cancelBefore = transaction_.FlagCancel;
  connectCancelled_ = false;
  if (own) view_.showCancelOperation(true);

  // A missing or short answer leaves the preset 0xFF in the result byte: an error.
  tool::ShortRequest request(PipeMessageType::ConnectDevice);
  request.set(tool::kConnectResultOffset, tool::kNoResult);
  std::array<uint8_t, piping::kShortSize> answer = request.bytes();
  const Exchanged x = co_await runner_.Exchange(request.bytes(), answer);
  const uint8_t result = x.answered() ? answer[tool::kConnectResultOffset] : tool::kNoResult;
  if (own) view_.showCancelOperation(false);

  if (own && connectCancelled_) {
    // The user gave up the connect, whatever comes of it: should the plugin open the
    // connection after all, it closes it again (it takes its messages in order).
    connectCancelled_ = false;
    transaction_.FlagCancel = cancelBefore;
    Post(tool::ShortRequest(PipeMessageType::DisconnectDevice).bytes());
    view_.log(text::kConnectCancelled);
    form_.setWindowEnabled(true);
    state.FlagOnline = false;
    form_.setCaption(ctl::Connect, "Connect");
  } else if (result == 0) {
    view_.log("Conected");
    GoOnline();
  } else if (result == tool::kNoConnectionObject) {
    view_.log("Connect fail");
    view_.log("The device has no physical address, or the device does not respond");
    view_.log(text::kConnectNoAddressHelp);
    form_.setWindowEnabled(true);
    state.FlagOnline = false;
  } else {
    Post(tool::ShortRequest(PipeMessageType::DisconnectDevice).bytes());
    view_.log("Fail");
    form_.setWindowEnabled(true);
    state.FlagOnline = false;
    view_.log("Connect error");
    // What the plugin answered says where the fault is: no answer at all is the link to the
    // plugin, any answer the way from the plugin to the gateway.
    view_.log(x.answered() ? text::kConnectFailedHelp : text::kConnectNoPluginHelp);
    form_.setCaption(ctl::Connect, "Connect");
  }
}

void Session::Post(const std::array<uint8_t, piping::kShortSize>& message) {
  runner_.Post(message);
}

// ---- sequences -------------------------------------------------------------------------------

bool Session::Enter(const Entry& entry, Body body) {
  if (runner_.busy()) return false;
  return runner_.Start(Entered(entry, std::move(body)), entry.name, entry.usable);
}

Task<void> Session::Entered(Entry entry, Body body) {
  if (entry.online && !AskConnectFirst()) co_return;
  std::optional<tool::model::Slot> device;
  if (entry.device) {
    device = SelectedDevice(*this);
    if (!device) {
      // The device is gone (deleted, moved): nothing is sent, and its panels close.
      CloseDevicePanels(*this);
      co_return;
    }
  }
  if (!entry.question.empty() && view_.ask(entry.question, BoxButtons::OkCancel) != BoxAnswer::Ok) {
    if (entry.frontAfterDecline) form_.bringToFront();
    co_return;
  }
  co_await body(device);
}

Task<FrameReply> Session::Send(const tool::dali::Request& request, FrameOptions options) {
  tool::GatewayFrame frame = Frame(request);
  if (options.trace) transaction_.traceRequest(frame);
  return runner_.SendFrame(frame, options.restore);
}

Task<FrameReply> Session::Send(tool::GatewayFrame frame, bool restore) {
  return runner_.SendFrame(frame, restore);
}

void Session::LogCancelled() {
  if (cancelledTold_) return;
  cancelledTold_ = true;
  view_.log(text::kCancelled);
}

void Session::CancelOperation() {
  if (runner_.running() == kConnectName) connectCancelled_ = true;
  transaction_.CancelOperation();
  runner_.CancelRequested();
}

void Session::BusyChanged(bool busy, std::optional<Control> usable) {
  form_.showBusy(busy, usable);
  if (busy) {
    cancelledTold_ = false;
    OperationStarted();
  } else {
    ProgressWords({});
    // What the sequence changed in the table is listed now, if it has not rebuilt the tree.
    sequenceEnding_ = true;
    RefreshTree();
    sequenceEnding_ = false;
    OperationEnded();
  }
}

void Session::EndOnLostGateway() {
  view_.log(text::kGatewayLost);
  // A failed reconnection has shown the offline mode already.
  if (!state.FlagOnline) return;
  Post(tool::ShortRequest(PipeMessageType::DisconnectDevice).bytes());
  ShowOffline();
}

void Session::CloseAfterOperation(std::function<void()> close) {
  pendingClose_ = std::move(close);
  CancelOperation();
}

void Session::OperationStarted() {
  before_ = state.model.Keep();
}

void Session::RestoreTableFromBefore() {
  state.model.Restore(before_);
  RebuildTree();
}

void Session::AfterSequence(std::function<void()> then) {
  if (!runner_.busy()) {
    then();
    return;
  }
  afterSequence_.push_back(std::move(then));
}

void Session::OperationEnded() {
  // What waited for the line to be free runs now, in the order it was asked for.
  std::vector<std::function<void()>> after = std::move(afterSequence_);
  afterSequence_.clear();
  for (const auto& then : after) then();
  if (!pendingClose_) return;
  RestoreTableFromBefore();
  const std::function<void()> close = std::move(pendingClose_);
  pendingClose_ = nullptr;
  close();
}

void Session::ProgressWords(std::string_view words) {
  form_.setCaption(ctl::ProgressText, words);
  form_.setVisible(ctl::ProgressText, !words.empty());
}

void Session::DeviceProgress(std::string_view what, Slot slot) {
  int k = 0;
  int m = 0;
  for (Slot s : Slot::all()) {
    if (!s.isDevice() || !state.model.isUsed(s)) continue;
    ++m;
    if (s.index() <= slot.index()) ++k;
  }
  ProgressWords(std::string(what) + ": device " + std::to_string(k) + " of " + std::to_string(m) +
                " (Node " + std::to_string(slot.index()) + ")");
}

void Session::SelectionShown() {
  for (const auto& listener : selectionListeners_) listener();
}

void Session::onSelectionShown(std::function<void()> listener) {
  selectionListeners_.push_back(std::move(listener));
}

void Session::onLeave(LeaveStep step) {
  leaveSteps_.push_back(std::move(step));
}

bool Session::LeaveDue() const {
  if (!state.FlagOnline) return false;
  for (const LeaveStep& step : leaveSteps_)
    if (step.due()) return true;
  return false;
}

Task<void> Session::LeaveLine() {
  transaction_.FlagCancel = 0;
  for (const LeaveStep& step : leaveSteps_) {
    if (!state.FlagOnline) break;
    if (step.due()) co_await step.run();
  }
}

void Session::GoOnline() {
  // The line may have changed while the tool was not on it.
  known_.forgetAll();
  // A new connection: frames go out again.
  transaction_.GatewayLost = false;
  form_.setCaption(ctl::Connect, "Disconnect");
  form_.setCaption(ctl::ModeLabel, text::kModeOnline);
  form_.setColor(ctl::ConnectionLed, kLime);
  state.FlagOnline = true;
  form_.setVisible(ctl::OnlineModeNotice, false);
  form_.setWindowEnabled(true);
  transaction_.setProgressVisible(false);
  for (const Control name : {ctl::DeviceParametersPanel, ctl::EmergencyPanel})
    form_.setVisible(name, false);
  for (const Control name : {ctl::Detect, ctl::NewInitialization, ctl::SystemExtension})
    form_.setVisible(name, true);
  // The item panels follow the mode as after a click on the tree.
  events_.click(ctl::Tree);
}

void Session::DisconnectOnline() {
  Post(tool::ShortRequest(PipeMessageType::DisconnectDevice).bytes());
  state.FlagOnline = false;
  view_.log("Disconnected");
  ShowOffline();
}

void Session::ShowOffline() {
  // Offline (a disconnect, a lost gateway) the tool no longer sees what happens on the line.
  known_.forgetAll();
  state.FlagOnline = false;
  form_.setCaption(ctl::Connect, "Connect");
  form_.setCaption(ctl::ModeLabel, text::kModeOffline);
  form_.setColor(ctl::ConnectionLed, kRed);
  for (const Control name : {ctl::DeviceParametersPanel, ctl::EmergencyPanel, ctl::Detect,
                             ctl::NewInitialization, ctl::SystemExtension})
    form_.setVisible(name, false);
  events_.click(ctl::Tree);
}

Task<bool> Session::Reconnect() {
  view_.log("Re-Conecting...");
  form_.repaintControl(ctl::Log);
  if (!state.FlagOnline) co_return false;
  DisconnectOnline();
  // Timer3's connect comes 100 ms after the disconnect, inside the first wait; the waits go on
  // until the tool is online. A cancel ends them: the operation that lost the link is to stop,
  // not to wait for it.
  bool connectDue = true;
  for (int i = 0; i < kReconnectWaits && !state.FlagOnline && transaction_.FlagCancel == 0; ++i) {
    co_await runner_.Pause(kReconnectWaitMs);
    if (connectDue) {
      connectDue = false;
      co_await ConnectExchange(false);
    }
    view_.log("Waiting for ETS");
  }
  co_return state.FlagOnline;
}

}  // namespace tool::core
