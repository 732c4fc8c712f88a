#include "tool/operations/GroupsAndScenes.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "tool/core/DeviceSelection.h"
#include "tool/core/LongOperation.h"
#include "tool/link/DaliCommands.h"

namespace tool::operations {

namespace {

using tool::core::KnownGear;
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
constexpr std::string_view kSendingChanges = " - Sending changes";
constexpr std::string_view kReadingForChanges = " - Reading groups and scenes";
constexpr std::string_view kSendingAllChanges = "Sending changes of groups and scenes";
constexpr std::string_view kChangesComplete = "Sending changes process is complete, ";
constexpr std::string_view kFramesSent = " frames sent";

// The two queries of a membership, each with its failure line.
struct Half {
  tool::dali::DeviceCommand query;
  std::string_view failure;
};
constexpr Half kHalves[] = {{tool::cmd::QueryGroups0To7, kFailedGroupsLow},
                            {tool::cmd::QueryGroups8To15, kFailedGroupsHigh}};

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

// How a command ended: refused before it went out (a pending cancel), or sent and acknowledged
// by the gateway, or sent without acknowledgement.
enum class Sent : uint8_t { Refused, Acknowledged, Unacknowledged };

Sent Command(Session& s, const tool::dali::Request& command) {
  if (Cancelled(s)) return Sent::Refused;
  tool::GatewayFrame frame = s.Frame(command);
  const bool ok = s.SendFrame(frame, true);
  return ok && tool::DeviceAnswered(frame) ? Sent::Acknowledged : Sent::Unacknowledged;
}

// The frames a run of "Send changes" put on the line (each query and command once, however
// often the transaction repeated it).
struct FrameCount {
  int frames = 0;
  void add(Sent sent) {
    if (sent != Sent::Refused) ++frames;
  }
};

// One membership frame, ADD TO GROUP or REMOVE FROM GROUP g. What the gateway acknowledged is
// what the gear is known to hold; an unacknowledged frame has already forgotten the gear
// (Session::SendFrame). Frames go to the slot's own short address (a device slot's Address is
// its number): a record emptied while the run goes on (0xFF) can never turn them into
// broadcasts.
Sent SendGroupFrame(Session& s, Slot slot, int g, bool member) {
  const tool::dali::NumberedDeviceCommand& command =
      member ? tool::cmd::AddToGroup : tool::cmd::RemoveFromGroup;
  const Sent sent = Command(s, command(slot.address(), static_cast<uint8_t>(g)));
  if (sent == Sent::Acknowledged) s.known().setMember(slot.address(), g, member);
  return sent;
}

// One scene: DTR := level, then STORE THE DTR AS SCENE. A level of 255 is the MASK: stored like
// any level, it takes the device out of the scene.
void SendSceneFrame(Session& s, Slot slot, int sc, uint8_t level, FrameCount& count) {
  const Sent dtr = Command(s, tool::cmd::Dtr(level));
  count.add(dtr);
  // A DTR the gateway did not take leaves the STORE with whatever the DTR held before.
  if (dtr == Sent::Unacknowledged) s.known().forget(slot.address());
  const Sent store =
      Command(s, tool::cmd::StoreDtrAsScene(slot.address(), static_cast<uint8_t>(sc)));
  count.add(store);
  if (dtr == Sent::Acknowledged && store == Sent::Acknowledged)
    s.known().setScene(slot.address(), sc, level);
}

void SendGroupFrames(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  // Every group goes out, so the device ends with exactly the table's membership.
  for (int g = 0; g < kGroups && !Cancelled(s); ++g)
    SendGroupFrame(s, slot, g, r.GroupMember[g] == 1);
}

void SendSceneFrames(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  FrameCount ignored;
  for (int sc = 0; sc < kScenes && !Cancelled(s); ++sc)
    SendSceneFrame(s, slot, sc, r.SceneLevel[sc], ignored);
}

// What "Send changes" does not know of a gear it reads first, into the known state only: the
// table holds what the gear is to hold and stays as it is. A query without answer is logged as
// the recalls log it; what it should have told is then sent whatever the gear holds.
// False when a cancel ended the read.
bool ReadUnknown(Session& s, Slot slot, FrameCount& count) {
  const uint8_t a = slot.address();
  KnownGear& known = s.known();
  if (known.allKnown(a)) return true;
  LogNode(s, slot, kReadingForChanges);
  for (int half = 0; half < 2; ++half) {
    bool halfKnown = true;
    for (int i = 0; i < kGroupsPerAnswer; ++i)
      halfKnown = halfKnown && known.groupKnown(a, half * kGroupsPerAnswer + i);
    if (halfKnown) continue;
    if (Cancelled(s)) return false;
    const QueryResult q = Query(s, kHalves[half].query(a));
    if (q.refused) return false;
    ++count.frames;
    if (!q.answered) {
      LogNode(s, slot, kHalves[half].failure);
      continue;
    }
    for (int i = 0; i < kGroupsPerAnswer; ++i)
      known.setMember(a, half * kGroupsPerAnswer + i, ((q.value >> i) & 1) != 0);
  }
  for (int sc = 0; sc < kScenes; ++sc) {
    if (known.sceneKnown(a, sc)) continue;
    if (Cancelled(s)) return false;
    const QueryResult q = Query(s, tool::cmd::QuerySceneLevel(a, static_cast<uint8_t>(sc)));
    if (q.refused) return false;
    ++count.frames;
    if (q.answered)
      known.setScene(a, sc, q.value);
    else
      LogNode(s, slot, std::string(kFailedScene) + std::to_string(sc));
  }
  return true;
}

// "Send changes" for one gear: what is not known is read, then only the frames whose value
// differs from what the gear holds go out, in the order of the full send (the sixteen groups,
// then the sixteen scenes).
void SendChangesOf(Session& s, Slot slot, FrameCount& count) {
  LogNode(s, slot, kSendingChanges);
  if (!ReadUnknown(s, slot, count)) return;
  const uint8_t a = slot.address();
  const NodeRecord& r = s.model().record(slot);
  for (int g = 0; g < kGroups && !Cancelled(s); ++g) {
    const bool member = r.GroupMember[g] == 1;
    if (s.known().groupKnown(a, g) && s.known().member(a, g) == member) continue;
    count.add(SendGroupFrame(s, slot, g, member));
  }
  for (int sc = 0; sc < kScenes && !Cancelled(s); ++sc) {
    const uint8_t level = r.SceneLevel[sc];
    if (s.known().sceneKnown(a, sc) && s.known().scene(a, sc) == level) continue;
    SendSceneFrame(s, slot, sc, level, count);
  }
}

// The question of the full send, the run's first line (none for one device), then the run in
// the long-operation frame with its end line.
void RunSendChanges(Session& s, std::string_view firstLine,
                    const std::function<void(FrameCount&)>& body) {
  const OperationGuard op(s);
  if (!op) return;
  if (s.view().ask(kAskSendAll, tool::BoxButtons::OkCancel) != tool::BoxAnswer::Ok) {
    s.form().bringToFront();
    return;
  }
  if (!firstLine.empty()) s.Log(firstLine);
  FrameCount count;
  tool::core::LongOperation frame;
  frame.closing = [&] {
    if (!Cancelled(s))
      s.Log(std::string(kChangesComplete) + std::to_string(count.frames) +
            std::string(kFramesSent));
    s.form().setWindowEnabled(true);
  };
  tool::core::RunLongOperation(op, frame, [&] { body(count); });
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
      s.known().setScene(a, sc, q.value);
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
    for (int i = 0; i < kGroupsPerAnswer; ++i) {
      const auto member = static_cast<uint8_t>((q.value >> i) & 1);
      r.GroupMember[half * kGroupsPerAnswer + i] = member;
      s.known().setMember(a, half * kGroupsPerAnswer + i, member != 0);
    }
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

void SendAllChanges(Session& s) {
  RunSendChanges(s, kSendingAllChanges, [&](FrameCount& count) {
    for (Slot slot : Slot::all()) {
      if (!slot.isDevice() || Cancelled(s)) break;
      if (s.model().isUsed(slot)) SendChangesOf(s, slot, count);
    }
  });
}

void SendChanges(Session& s, Slot slot) {
  RunSendChanges(s, {}, [&](FrameCount& count) { SendChangesOf(s, slot, count); });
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

void ButtonSendChangesNodoClick(Session& s) {
  if (OperationGuard::Running(s) || !s.AskConnectFirst()) return;
  if (const std::optional<Slot> slot = SelectedDevice(s)) SendChanges(s, *slot);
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
  ev.onClick("ButtonSendChanges", [&s] { SendAllChanges(s); });
  ev.onClick("ButtonSendChangesNodo", [&s] { ButtonSendChangesNodoClick(s); });
  ev.onCellClick("GridGrupos", [&s](int column, int row) { GridGruposClick(s, column, row); });
  s.form().setCellPainter("GridGrupos",
                          [&s](int column, int row) { return GridGruposDrawCell(s, column, row); });
}

}  // namespace tool::operations
