#include "tool/operations/GroupsAndScenes.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "tool/core/DeviceSelection.h"
#include "tool/core/LongOperation.h"
#include "tool/link/DaliCommands.h"

namespace tool::operations {

namespace {

using tool::core::LogNode;
using tool::core::OperationGuard;
using tool::core::SelectedDevice;
using tool::core::Session;
using tool::model::NodeRecord;
using tool::model::Slot;

constexpr int kScenes = 16;
constexpr int kGroups = 16;
constexpr int kGroupsPerAnswer = 8;

constexpr std::string_view kRecallingGroups = " - Recalling groups";
constexpr std::string_view kRecallingScenes = " - Recalling scenes";
constexpr std::string_view kSendingGroups = " - Sending groups";
constexpr std::string_view kSendingScenes = " - Sending scenes";
constexpr std::string_view kFailedScene = " - Failed to retrive scene ";
constexpr std::string_view kFailedGroupsLow = " - Failed to retrive groups 0-7";
constexpr std::string_view kFailedGroupsHigh = " - Failed to retrive groups 8-15";
constexpr std::string_view kAskSendAll = "DALI groups and scenes will be programmed";
constexpr std::string_view kSendingAll = "Sending all groups and scenes";
constexpr std::string_view kSendAllComplete = "Sending groups and scenes process is complete";

// What each recall of all devices logs and reads.
struct RecallVariant {
  std::string_view nodeText;    // after "Node " + slot
  std::string_view completion;  // the end line when not cancelled
  bool scenes;
  bool groups;  // also registers the groups found and rebuilds the tree after the run
};

constexpr RecallVariant VariantOf(RecallWhat what) {
  switch (what) {
    case RecallWhat::ScenesAndGroups:
      return {" - Recall groups and scenes", "Recall groups and scenes process is complete", true,
              true};
    case RecallWhat::Groups:
      return {" - Recall Groups", "Recall Groups process is complete", false, true};
    case RecallWhat::Scenes:
      break;
  }
  return {" - Recall Scenes", "Recall Scenes process is complete", true, false};
}

// A cancel, or a lost gateway: the run sends nothing more and changes nothing more.
bool Cancelled(Session& s) {
  return s.StopRequested();
}

// One query of a device with the trace line of the request.
struct QueryResult {
  bool answered = false;
  bool refused = false;  // the transaction did not go out (again) because of a pending cancel
  uint8_t value = 0;
};

QueryResult Query(Session& s, const tool::dali::Request& query) {
  tool::GatewayFrame frame = s.Frame(query);
  s.transaction().traceRequest(frame);
  s.SendFrame(frame, true);
  QueryResult r;
  if (query.Affirmed(frame.D1, frame.D2)) {
    r.answered = true;
    r.value = frame.D2;
  } else if (Cancelled(s)) {
    // "Cancel Operation" was clicked between the attempts: the transaction refused the rest,
    // so the silence says nothing about the device.
    r.refused = true;
  }
  return r;
}

void Command(Session& s, const tool::dali::Request& command) {
  tool::GatewayFrame frame = s.Frame(command);
  s.SendFrame(frame, true);
}

// Frames go to the slot's own short address (a device slot's Address is its number): a record
// emptied while the run goes on (0xFF) can never turn them into broadcasts.
void SendGroupFrames(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  for (int g = 0; g < kGroups && !Cancelled(s); ++g) {
    const auto n = static_cast<uint8_t>(g);
    // Every group goes out, so the device ends with exactly the table's membership.
    const tool::dali::NumberedDeviceCommand& member =
        r.GroupMember[g] == 1 ? tool::cmd::AddToGroup : tool::cmd::RemoveFromGroup;
    Command(s, member(slot.address(), n));
  }
}

void SendSceneFrames(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  for (int sc = 0; sc < kScenes && !Cancelled(s); ++sc) {
    // A level of 255 is the MASK: stored like any level, it takes the device out of the scene.
    Command(s, tool::cmd::Dtr(r.SceneLevel[sc]));
    Command(s, tool::cmd::StoreDtrAsScene(slot.address(), static_cast<uint8_t>(sc)));
  }
}

// The check boxes of the "Member of Group(s)" box from the table, without storing anything back.
void ShowGroupBoxes(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  const bool before = s.state.FlagFilling;
  s.state.FlagFilling = true;
  for (int g = 0; g < kGroups; ++g)
    s.form().setChecked("CheckBox" + std::to_string(g + 2), r.GroupMember[g] != 0);
  s.state.FlagFilling = before;
}

void ShowMembershipBox(Session& s) {
  s.form().setVisible("GroupBox5", true);
  s.form().setEnabled("GroupBox5", true);
}

// The device loop of a recall of all devices.
void RecallDevices(Session& s, const RecallVariant& v) {
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || Cancelled(s)) break;
    if (!s.model().isUsed(slot)) continue;
    LogNode(s, slot, v.nodeText);
    if (v.scenes && v.groups)
      ReadScenesAndGroups(s, slot);
    else if (v.scenes)
      ReadScenes(s, slot);
    else
      ReadGroups(s, slot);
    if (!v.groups) continue;
    // Every group a device is found in exists from now on.
    const NodeRecord& r = s.model().record(slot);
    for (int g = 0; g < kGroups; ++g) {
      if (r.GroupMember[g] != 1) continue;
      NodeRecord& group = s.model().record(*Slot::group(g));
      group.Address = static_cast<uint8_t>(g);
      group.Kind = tool::model::kKindGroup;
    }
  }
}

// What a recall read, for every device slot, into the same slot of the PreviousTable.
void KeepAsPrevious(Session& s, const RecallVariant& v) {
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice()) break;
    const NodeRecord& r = s.model().record(slot);
    NodeRecord& previous = s.model().PreviousTable[slot];
    if (v.scenes) std::copy(std::begin(r.SceneLevel), std::end(r.SceneLevel), previous.SceneLevel);
    if (v.groups)
      std::copy(std::begin(r.GroupMember), std::end(r.GroupMember), previous.GroupMember);
  }
}

// The scene fields from the table after a per-device recall. They go through the fields' change
// handler, which stores each level that changed and raises FlagModificado.
void ShowRecalledScenes(Session& s, Slot slot) {
  const bool before = s.state.FlagFilling;
  s.state.FlagFilling = false;
  const NodeRecord& r = s.model().record(slot);
  for (int sc = 0; sc < kScenes; ++sc)
    s.form().setText("Edit" + std::to_string(sc + 3), std::to_string(r.SceneLevel[sc]));
  s.state.FlagFilling = before;
}

}  // namespace

bool ReadScenes(Session& s, Slot slot) {
  NodeRecord& r = s.model().record(slot);
  const uint8_t a = slot.address();
  for (int sc = 0; sc < kScenes; ++sc) {
    if (Cancelled(s)) return false;
    const QueryResult q = Query(s, tool::cmd::QuerySceneLevel(a, static_cast<uint8_t>(sc)));
    if (q.refused) return false;
    if (q.answered) {
      r.SceneLevel[sc] = q.value;
      continue;
    }
    // Silence says nothing about the level: the stored one stays, so a device that missed one
    // query (or a line that went quiet) never turns the table's scenes into "off".
    LogNode(s, slot, std::string(kFailedScene) + std::to_string(sc));
  }
  return true;
}

bool ReadGroups(Session& s, Slot slot) {
  NodeRecord& r = s.model().record(slot);
  const uint8_t a = slot.address();
  struct Half {
    tool::dali::DeviceCommand query;
    std::string_view failure;
  };
  constexpr Half kHalves[] = {{tool::cmd::QueryGroups0To7, kFailedGroupsLow},
                              {tool::cmd::QueryGroups8To15, kFailedGroupsHigh}};
  for (int half = 0; half < 2; ++half) {
    if (Cancelled(s)) return false;
    const QueryResult q = Query(s, kHalves[half].query(a));
    if (q.refused) return false;
    if (!q.answered) {
      // The eight memberships this answer would have set stay as stored; the other half keeps
      // what its own answer said.
      LogNode(s, slot, kHalves[half].failure);
      continue;
    }
    for (int i = 0; i < kGroupsPerAnswer; ++i)
      r.GroupMember[half * kGroupsPerAnswer + i] = static_cast<uint8_t>((q.value >> i) & 1);
  }
  return true;
}

bool ReadScenesAndGroups(Session& s, Slot slot) {
  return ReadScenes(s, slot) && ReadGroups(s, slot);
}

void RecallAll(Session& s, RecallWhat what) {
  const RecallVariant v = VariantOf(what);
  tool::core::LongOperation frame;
  frame.completedText = v.completion;
  frame.closing = [&] {
    if (v.groups) s.RebuildTree();
    s.model().FlagModificado = true;
  };
  tool::core::RunLongOperation(s, frame, [&] {
    RecallDevices(s, v);
    // A complete recall is what the line holds: later searches compare against it.
    if (!Cancelled(s)) KeepAsPrevious(s, v);
  });
}

void SendGroups(const OperationGuard& op, Slot slot) {
  Session& s = op.session();
  tool::core::RunLongOperation(op, {}, [&] {
    LogNode(s, slot, kSendingGroups);
    SendGroupFrames(s, slot);
  });
}

void SendScenes(const OperationGuard& op, Slot slot) {
  Session& s = op.session();
  tool::core::RunLongOperation(op, {}, [&] {
    LogNode(s, slot, kSendingScenes);
    SendSceneFrames(s, slot);
  });
}

void SendAllGroupsAndScenes(Session& s) {
  const OperationGuard op(s);
  if (!op) return;
  if (s.view().ask(kAskSendAll, tool::BoxButtons::OkCancel) != tool::BoxAnswer::Ok) {
    s.form().bringToFront();
    return;
  }
  s.Log(kSendingAll);
  tool::core::LongOperation frame;
  frame.completedText = kSendAllComplete;
  frame.closing = [&] { s.form().setWindowEnabled(true); };
  tool::core::RunLongOperation(op, frame, [&] {
    for (Slot slot : Slot::all()) {
      if (!slot.isDevice() || Cancelled(s)) break;
      if (!s.model().isUsed(slot)) continue;
      s.FlagCancel() = 0;
      s.view().showCancelOperation(true);
      LogNode(s, slot, kSendingGroups);
      SendGroupFrames(s, slot);
      LogNode(s, slot, kSendingScenes);
      SendSceneFrames(s, slot);
      // The device's own end line; the run logs its own after the loop.
      if (s.FlagCancel() != 0) s.Log(tool::core::text::kCancelled);
      s.view().showCancelOperation(false);
    }
  });
}

void BotonGruposClick(Session& s) {
  const OperationGuard op(s);
  if (!op || !s.AskConnectFirst()) return;
  const std::optional<Slot> slot = SelectedDevice(s);
  if (!slot) return;
  // Not in the long-operation frame: FlagCancel is not cleared, so a cancel that has not lapsed
  // yet keeps every query from going out and the stored membership is shown unchanged.
  s.DisableAll();
  s.transaction().setProgressVisible(true);
  LogNode(s, *slot, kRecallingGroups);
  ReadGroups(s, *slot);
  ShowGroupBoxes(s, *slot);
  ShowMembershipBox(s);
  s.EnableAll();
  s.transaction().setProgressVisible(false);
}

void Button27Click(Session& s) {
  const OperationGuard op(s);
  if (!op || !s.AskConnectFirst()) return;
  const std::optional<Slot> slot = SelectedDevice(s);
  if (!slot) return;
  s.transaction().setProgressVisible(true);
  tool::core::LongOperation frame;
  frame.closing = [&] {
    // After a cancel the fields keep what they showed.
    if (!Cancelled(s)) ShowRecalledScenes(s, *slot);
    ShowMembershipBox(s);
  };
  tool::core::RunLongOperation(op, frame, [&] {
    LogNode(s, *slot, kRecallingScenes);
    ReadScenes(s, *slot);
  });
  s.transaction().setProgressVisible(false);
}

void BotonEnviarGruposClick(Session& s) {
  const OperationGuard op(s);
  if (!op || !s.AskConnectFirst()) return;
  if (const std::optional<Slot> slot = SelectedDevice(s)) SendGroups(op, *slot);
}

void ButtonEnviaEscenasNodoClick(Session& s) {
  const OperationGuard op(s);
  if (!op || !s.AskConnectFirst()) return;
  if (const std::optional<Slot> slot = SelectedDevice(s)) SendScenes(op, *slot);
}

uint32_t GridGruposDrawCell(const Session& s, int column, int row) {
  if (column <= 0 || row <= 0) return tool::core::kGray;
  const std::optional<Slot> slot = Slot::device(row - 1);
  if (!slot || column > kGroups) return tool::core::kWhite;
  const tool::model::ProjectModel& m = s.state.model;
  if (!m.isUsed(*slot)) return tool::core::kWhite;
  return m.record(*slot).GroupMember[column - 1] == 1 ? tool::core::kLime : tool::core::kRed;
}

void GridGruposClick(Session& s, int column, int row) {
  if (column <= 0 || row <= 0 || column > kGroups || row > tool::model::kDeviceSlots) return;
  const Slot slot = *Slot::device(row - 1);
  if (!s.model().isUsed(slot)) return;
  const int g = column - 1;
  uint8_t& member = s.model().record(slot).GroupMember[g];
  if (member == 1) {
    member = 0;
    s.RemoveEmptyGroup(g);
  } else {
    member = 1;
    s.EnsureGroup(g);
  }
  s.model().FlagModificado = true;
  s.form().repaintControl("GridGrupos");
}

void WireGroupsAndScenes(Session& s) {
  tool::core::ControlEvents& ev = s.events();
  ev.onClick("BotonGrupos", [&s] { BotonGruposClick(s); });
  ev.onClick("Button27", [&s] { Button27Click(s); });
  ev.onClick("BotonEnviarGrupos", [&s] { BotonEnviarGruposClick(s); });
  ev.onClick("ButtonEnviaEscenasNodo", [&s] { ButtonEnviaEscenasNodoClick(s); });
  ev.onClick("ButtonRecallScenes", [&s] { RecallAll(s, RecallWhat::ScenesAndGroups); });
  ev.onClick("BotonRecallGruposTodos", [&s] { RecallAll(s, RecallWhat::Groups); });
  ev.onClick("BotonRecallScenesTodos", [&s] { RecallAll(s, RecallWhat::Scenes); });
  ev.onClick("ButtonSendGroups", [&s] { SendAllGroupsAndScenes(s); });
  ev.onCellClick("GridGrupos", [&s](int column, int row) { GridGruposClick(s, column, row); });
  s.form().setCellPainter("GridGrupos",
                          [&s](int column, int row) { return GridGruposDrawCell(s, column, row); });
}

}  // namespace tool::operations
