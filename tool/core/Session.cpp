#include "tool/core/Session.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/pipe/PipeMessage.h"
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

}  // namespace

Session::Session(platform::ClientChannel& channel, platform::Clock& clock, Form& form,
                 ToolView& view)
    : form_(form),
      clock_(clock),
      channel_(channel),
      timers_(clock),
      pump_(view, timers_),
      transaction_(channel, clock, pump_, *this),
      persistence_(state.model, channel, clock, pump_, *this) {
  // "Cancel Operation" belongs to the transaction: it sets FlagCancel and hides itself.
  events_.onClick("ButtonCancelOperation", [this] { transaction_.CancelOperation(); });
  timers_.onTick(3, [this] {
    // One-shot: the connect runs once per start.
    timers_.set(3, 0);
    ConnectExchange();
  });
  timers_.onTick(4, [this] { transaction_.Timer4Tick(); });
  timers_.onTick(5, [this] { transaction_.Timer5Tick(); });
  timers_.set(2, kTimer2RepaintMs);
  timers_.set(4, kTimer4ProgressMs);
  timers_.set(5, kTimer5CancelMs);
}

const std::vector<std::string_view>& Session::EnableSet() {
  // clang-format off
  static const std::vector<std::string_view> kSet{
      "Panel1", "Emergencia", "Dimmer", "TreeView1", "Button36", "Button35", "DALI_Plug",
      "ButtonSendGroups", "ButtonSendChanges", "Button5", "Button6", "On_KNX", "Off_KNX",
      "ButtonRecallScenes", "Button26", "BotonRecallGruposTodos", "BotonRecallScenesTodos",
      "GroupBox5"};
  // clang-format on
  return kSet;
}

bool Session::AskConnectFirst() {
  if (state.FlagOnline) return true;
  pump_.ask(text::kConnectFirst, BoxButtons::Ok);
  return false;
}

void Session::DisableAll() {
  for (auto name : EnableSet()) form_.setEnabled(name, false);
}

void Session::EnableAll() {
  for (auto name : EnableSet()) form_.setEnabled(name, true);
  for (const char* name : {"BotonGrupos", "BotonEnviarGrupos", "Button27", "ButtonEnviaEscenasNodo",
                           "ButtonSendChangesNodo"})
    form_.setVisible(name, true);
}

void Session::EnsureGroup(int g) {
  if (state.model.EnsureGroup(g)) RebuildTree();
}

void Session::RemoveEmptyGroup(int g) {
  const std::optional<Slot> groupSlot = Slot::group(g);
  if (!groupSlot) return;
  for (Slot slot : Slot::all())
    if (slot.isDevice() && state.model.record(slot).GroupMember[g] == 1) return;
  if (pump_.ask(text::kAskDeleteEmptyGroup, BoxButtons::YesNo) != BoxAnswer::Yes) return;
  NodeRecord& r = state.model.record(*groupSlot);
  r.Address = kEmptyAddress;
  r.Kind = kEmptyAddress;
  RebuildTree();
}

void Session::RebuildTree() {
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
}

int32_t Session::HeaderValue() const {
  // The edit holds "255"; a text that is no integer would be refused by the form's conversion,
  // so the designed value stands in for it.
  const std::optional<long> v = FormInt(form_.text("Edit2"));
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

void Session::ConnectExchange() {
  pump_.log("Conecting...");
  form_.repaintControl("Memo1");
  form_.setWindowEnabled(false);

  // A missing or short answer leaves the preset 0xFF in the result byte: an error.
  tool::ShortRequest request(PipeMessageType::ConnectDevice);
  request.set(tool::kConnectResultOffset, tool::kNoResult).exchange(channel_);
  const uint8_t result = request[tool::kConnectResultOffset];

  if (result == 0) {
    pump_.log("Conected");
    GoOnline();
  } else if (result == tool::kNoConnectionObject) {
    pump_.log("Connect fail");
    pump_.log("The device has no physical address, or the device does not respond");
    form_.setWindowEnabled(true);
    state.FlagOnline = false;
  } else {
    tool::ShortRequest(PipeMessageType::DisconnectDevice).send(channel_);
    pump_.log("Fail");
    form_.setWindowEnabled(true);
    state.FlagOnline = false;
    pump_.log("Connect error");
    form_.setCaption("DALI_Plug", "Connect");
  }
}

bool Session::SendFrame(tool::GatewayFrame& frame, bool restore) {
  // Refused before it goes out: a pending cancel, or a gateway already lost.
  const bool refused = transaction_.FlagCancel != 0 || transaction_.GatewayLost;
  const uint8_t addressByte = frame.D1;
  const bool ok = transaction_.SendFrame(frame, restore);
  if (!refused && (!ok || !tool::DeviceAnswered(frame))) known_.forgetAddressed(addressByte);
  if (transaction_.GatewayLost && !lossTold_) EndOnLostGateway();
  return ok;
}

void Session::EndOnLostGateway() {
  lossTold_ = true;
  pump_.log(text::kGatewayLost);
  // A failed reconnection has shown the offline mode already.
  if (!state.FlagOnline) return;
  tool::ShortRequest(PipeMessageType::DisconnectDevice).send(channel_);
  ShowOffline();
}

void Session::CloseAfterOperation(std::function<void()> close) {
  pendingClose_ = std::move(close);
  transaction_.CancelOperation();
}

void Session::OperationStarted() {
  imageBefore_ = state.model.Image;
  previousBefore_ = state.model.PreviousTable;
  modifiedBefore_ = state.model.FlagModificado;
}

void Session::RestoreTableFromBefore() {
  state.model.Image = imageBefore_;
  state.model.PreviousTable = previousBefore_;
  state.model.FlagModificado = modifiedBefore_;
  RebuildTree();
}

void Session::OperationEnded() {
  if (!pendingClose_) return;
  RestoreTableFromBefore();
  const std::function<void()> close = std::move(pendingClose_);
  pendingClose_ = nullptr;
  close();
}

void Session::GoOnline() {
  // The line may have changed while the tool was not on it.
  known_.forgetAll();
  // A new connection: frames go out again.
  transaction_.GatewayLost = false;
  lossTold_ = false;
  form_.setCaption("DALI_Plug", "Disconnect");
  form_.setCaption("LabelMode", text::kModeOnline);
  form_.setColor("LedConnect", kLime);
  state.FlagOnline = true;
  form_.setVisible("PanelConnectPlease", false);
  form_.setWindowEnabled(true);
  transaction_.setProgressVisible(false);
  for (const char* name : {"Dimmer", "Emergencia"}) form_.setVisible(name, false);
  for (const char* name : {"Detect", "Reset", "Expand"}) form_.setVisible(name, true);
  // The item panels follow the mode as after a click on the tree.
  events_.click("TreeView1");
}

void Session::DisconnectOnline() {
  tool::ShortRequest(PipeMessageType::DisconnectDevice).send(channel_);
  state.FlagOnline = false;
  pump_.log("Disconnected");
  ShowOffline();
}

void Session::ShowOffline() {
  // Offline (a disconnect, a lost gateway) the tool no longer sees what happens on the line.
  known_.forgetAll();
  state.FlagOnline = false;
  form_.setCaption("DALI_Plug", "Connect");
  form_.setCaption("LabelMode", text::kModeOffline);
  form_.setColor("LedConnect", kRed);
  for (const char* name : {"Dimmer", "Emergencia", "Detect", "Reset", "Expand"})
    form_.setVisible(name, false);
  events_.click("TreeView1");
}

void Session::Reconnect() {
  pump_.log("Re-Conecting...");
  form_.repaintControl("Memo1");
  if (!state.FlagOnline) return;
  DisconnectOnline();
  timers_.set(3, kTimer3ConnectMs);
  pump_.processEvents();
  // A cancel ends the wait: the operation that lost the link is to stop, not to wait for it.
  for (int i = 0; i < kReconnectWaits && !state.FlagOnline && transaction_.FlagCancel == 0; ++i) {
    clock_.sleepMs(kReconnectWaitMs);
    pump_.processEvents();
    pump_.log("Waiting for ETS");
  }
}

}  // namespace tool::core
