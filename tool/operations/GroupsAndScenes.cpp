#include "tool/operations/GroupsAndScenes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "tool/core/DeviceSelection.h"
#include "tool/core/LongOperation.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/Task.h"

namespace tool::operations {

namespace {

using tool::Task;
using tool::core::Entry;
using tool::core::FrameOptions;
using tool::core::FrameReply;
using tool::core::KnownGear;
using tool::core::LogNode;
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
constexpr std::string_view kGroupEmptied = " - no device is a member any more: removed";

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

Task<QueryResult> Query(Session& s, tool::dali::Request query) {
  const FrameReply reply = co_await s.Send(query);
  QueryResult r;
  if (reply.affirmed(query)) {
    r.answered = true;
    r.value = reply.value();
  } else if (reply.stopped() || Cancelled(s)) {
    // "Cancel Operation" was clicked while the query was out or between its attempts: the
    // transaction refused the rest, so the silence says nothing about the device.
    r.refused = true;
  }
  co_return r;
}

// How a command ended: refused before it went out (a pending cancel), or sent and acknowledged
// by the gateway, or sent without acknowledgement.
enum class Sent : uint8_t { Refused, Acknowledged, Unacknowledged };

// The commands of this part go out without the trace line of their request.
constexpr FrameOptions kCommandFrame{.restore = true, .trace = false};

Task<Sent> Command(Session& s, tool::dali::Request command) {
  if (Cancelled(s)) co_return Sent::Refused;
  const FrameReply reply = co_await s.Send(command, kCommandFrame);
  co_return reply.answered() ? Sent::Acknowledged : Sent::Unacknowledged;
}

// What a run of "Send changes" put on the line, each query and command once however often the
// transaction repeated it: the changes (membership frames, DTR and STORE) apart from the reads
// the run needed to know what the gear hold.
struct ChangeCount {
  int changes = 0;
  int queries = 0;
  void add(Sent sent) {
    if (sent != Sent::Refused) ++changes;
  }
};

// "4 changes sent, 18 queries" (one of each: "1 change sent, 1 query").
std::string ChangesCompleteLine(const ChangeCount& count) {
  std::string line(kChangesComplete);
  line +=
      std::to_string(count.changes) + (count.changes == 1 ? " change sent, " : " changes sent, ");
  line += std::to_string(count.queries) + (count.queries == 1 ? " query" : " queries");
  return line;
}

// One membership frame, ADD TO GROUP or REMOVE FROM GROUP g. What the gateway acknowledged is
// what the gear is known to hold; an unacknowledged frame has already forgotten the gear (the
// transaction forgets the gear of a frame that stayed unanswered). Frames go to the slot's own
// short address (a device slot's Address is its number): a record emptied while the run goes on
// (0xFF) can never turn them into broadcasts.
Task<Sent> SendGroupFrame(Session& s, Slot slot, int g, bool member) {
  const tool::dali::NumberedDeviceCommand& command =
      member ? tool::cmd::AddToGroup : tool::cmd::RemoveFromGroup;
  const Sent sent = co_await Command(s, command(slot.address(), static_cast<uint8_t>(g)));
  if (sent == Sent::Acknowledged) s.known().setMember(slot.address(), g, member);
  co_return sent;
}

// One scene: DTR := level, then STORE THE DTR AS SCENE. A level of 255 is the MASK: stored like
// any level, it takes the device out of the scene.
Task<void> SendSceneFrame(Session& s, Slot slot, int sc, uint8_t level, ChangeCount& count) {
  const Sent dtr = co_await Command(s, tool::cmd::Dtr(level));
  count.add(dtr);
  // A DTR the gateway did not take leaves the STORE with whatever the DTR held before.
  if (dtr == Sent::Unacknowledged) s.known().forget(slot.address());
  const Sent store =
      co_await Command(s, tool::cmd::StoreDtrAsScene(slot.address(), static_cast<uint8_t>(sc)));
  count.add(store);
  if (dtr == Sent::Acknowledged && store == Sent::Acknowledged)
    s.known().setScene(slot.address(), sc, level);
}

Task<void> SendGroupFrames(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  // Every group goes out, so the device ends with exactly the table's membership.
  for (int g = 0; g < kGroups && !Cancelled(s); ++g)
    co_await SendGroupFrame(s, slot, g, r.GroupMember[g] == 1);
}

Task<void> SendSceneFrames(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  ChangeCount ignored;
  for (int sc = 0; sc < kScenes && !Cancelled(s); ++sc)
    co_await SendSceneFrame(s, slot, sc, r.SceneLevel[sc], ignored);
}

// What "Send changes" does not know of a gear it reads first, into the known state only: the
// table holds what the gear is to hold and stays as it is. A query without answer is logged as
// the recalls log it; what it should have told is then sent whatever the gear holds.
// False when a cancel ended the read.
Task<bool> ReadUnknown(Session& s, Slot slot, ChangeCount& count) {
  const uint8_t a = slot.address();
  KnownGear& known = s.known();
  if (known.allKnown(a)) co_return true;
  LogNode(s, slot, kReadingForChanges);
  for (int half = 0; half < 2; ++half) {
    bool halfKnown = true;
    for (int i = 0; i < kGroupsPerAnswer; ++i)
      halfKnown = halfKnown && known.groupKnown(a, half * kGroupsPerAnswer + i);
    if (halfKnown) continue;
    if (Cancelled(s)) co_return false;
    const QueryResult q = co_await Query(s, kHalves[half].query(a));
    if (q.refused) co_return false;
    ++count.queries;
    if (!q.answered) {
      LogNode(s, slot, kHalves[half].failure);
      continue;
    }
    for (int i = 0; i < kGroupsPerAnswer; ++i)
      known.setMember(a, half * kGroupsPerAnswer + i, ((q.value >> i) & 1) != 0);
  }
  for (int sc = 0; sc < kScenes; ++sc) {
    if (known.sceneKnown(a, sc)) continue;
    if (Cancelled(s)) co_return false;
    const QueryResult q =
        co_await Query(s, tool::cmd::QuerySceneLevel(a, static_cast<uint8_t>(sc)));
    if (q.refused) co_return false;
    ++count.queries;
    if (q.answered)
      known.setScene(a, sc, q.value);
    else
      LogNode(s, slot, std::string(kFailedScene) + std::to_string(sc));
  }
  co_return true;
}

// "Send changes" for one gear: what is not known is read, then only the frames whose value
// differs from what the gear holds go out, in the order of the full send (the sixteen groups,
// then the sixteen scenes).
Task<void> SendChangesOf(Session& s, Slot slot, ChangeCount& count) {
  LogNode(s, slot, kSendingChanges);
  const bool read = co_await ReadUnknown(s, slot, count);
  if (!read) co_return;
  const uint8_t a = slot.address();
  const NodeRecord& r = s.model().record(slot);
  for (int g = 0; g < kGroups && !Cancelled(s); ++g) {
    const bool member = r.GroupMember[g] == 1;
    if (s.known().groupKnown(a, g) && s.known().member(a, g) == member) continue;
    const Sent sent = co_await SendGroupFrame(s, slot, g, member);
    count.add(sent);
  }
  for (int sc = 0; sc < kScenes && !Cancelled(s); ++sc) {
    const uint8_t level = r.SceneLevel[sc];
    if (s.known().sceneKnown(a, sc) && s.known().scene(a, sc) == level) continue;
    co_await SendSceneFrame(s, slot, sc, level, count);
  }
}

// The devices of "Send changes": every device in the table, or the one of the node panel.
Task<void> SendChangesBody(Session& s, std::optional<Slot> only, ChangeCount& count) {
  if (only) {
    co_await SendChangesOf(s, *only, count);
    co_return;
  }
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || Cancelled(s)) break;
    if (!s.model().isUsed(slot)) continue;
    s.DeviceProgress("Send changes", slot);
    co_await SendChangesOf(s, slot, count);
  }
}

// The run in the long-operation frame with its end line: the changes sent and the queries
// needed, unless cancelled (the frame then logs "Cancelled") or the gateway was lost (the
// session has logged that).
Task<void> RunSendChanges(Session& s, std::optional<Slot> only) {
  ChangeCount count;
  tool::core::LongOperation frame;
  frame.closing = [&s, &count] {
    if (!Cancelled(s)) s.Log(ChangesCompleteLine(count));
    s.form().setWindowEnabled(true);
  };
  co_await tool::core::RunLongOperation(s, frame, SendChangesBody(s, only, count));
}

// The check boxes of the "Member of Group(s)" box from the table, without storing anything back.
void ShowGroupBoxes(Session& s, Slot slot) {
  const NodeRecord& r = s.model().record(slot);
  const bool before = s.state.FlagFilling;
  s.state.FlagFilling = true;
  for (int g = 0; g < kGroups; ++g)
    s.form().setChecked(ctl::MemberOfGroup(g), r.GroupMember[g] != 0);
  s.state.FlagFilling = before;
}

void ShowMembershipBox(Session& s) {
  s.form().setVisible(ctl::MembershipBox, true);
  s.form().setEnabled(ctl::MembershipBox, true);
}

// The device loop of a recall of all devices.
Task<void> RecallDevices(Session& s, RecallVariant v) {
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || Cancelled(s)) break;
    if (!s.model().isUsed(slot)) continue;
    s.DeviceProgress("Recall", slot);
    LogNode(s, slot, v.nodeText);
    if (v.scenes && v.groups)
      co_await ReadScenesAndGroups(s, slot);
    else if (v.scenes)
      co_await ReadScenes(s, slot);
    else
      co_await ReadGroups(s, slot);
    // Every group a device is found in exists from now on.
    if (v.groups) s.model().RegisterGroupsOf(slot);
  }
}

Task<void> RecallBody(Session& s, RecallVariant v) {
  co_await RecallDevices(s, v);
  // A complete recall is what the line holds: later searches compare against it.
  if (!Cancelled(s)) s.model().KeepReadAsPrevious(v.scenes, v.groups);
}

// The scene fields from the table after a per-device recall. They go through the fields' change
// handler, which stores each level that changed and raises FlagModificado.
void ShowRecalledScenes(Session& s, Slot slot) {
  const bool before = s.state.FlagFilling;
  s.state.FlagFilling = false;
  const NodeRecord& r = s.model().record(slot);
  for (int sc = 0; sc < kScenes; ++sc)
    s.form().setText(ctl::SceneLevelEdit(sc), std::to_string(r.SceneLevel[sc]));
  s.state.FlagFilling = before;
}

// ---- the per-device buttons of "Member of Group(s)" --------------------------------------------

// The tree's "DALI Groups" after a device's membership was read: a group the device is found in
// is listed from now on, and a group it left that has no member any more is offered for removal
// (the question the membership box asks).
void FollowMembership(Session& s, Slot slot, const std::array<uint8_t, kGroups>& before) {
  const NodeRecord& r = s.model().record(slot);
  for (int g = 0; g < kGroups; ++g) {
    if (r.GroupMember[g] == 1)
      s.EnsureGroup(g);
    else if (before[g] == 1 && s.model().isUsed(*Slot::group(g)))
      s.RemoveEmptyGroup(g);
  }
}

// The groups that have a member device in the table.
std::array<bool, kGroups> GroupsWithMembers(Session& s) {
  std::array<bool, kGroups> with{};
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || !s.model().isUsed(slot)) continue;
    for (int g = 0; g < kGroups; ++g)
      with[g] = with[g] || s.model().record(slot).GroupMember[g] == 1;
  }
  return with;
}

// After a complete recall of the groups of all devices: a group that had members before it and
// has none now is what the line holds (no gear is in it any more), and is no longer listed. A
// group that had no member before (made with "Add Group") stays.
void RemoveEmptiedGroups(Session& s, const std::array<bool, kGroups>& hadMembers) {
  const std::array<bool, kGroups> has = GroupsWithMembers(s);
  for (int g = 0; g < kGroups; ++g) {
    const Slot groupSlot = *Slot::group(g);
    if (!hadMembers[g] || has[g] || !s.model().isUsed(groupSlot)) continue;
    if (s.model().RemoveGroup(g)) s.Log("Group " + std::to_string(g) + std::string(kGroupEmptied));
  }
}

// "Recall Groups": not in the long-operation frame, so FlagCancel is not cleared: a cancel that
// has not lapsed yet keeps every query from going out and the stored membership is shown
// unchanged.
Task<void> RecallGroupsOf(Session& s, Slot slot) {
  s.DisableAll();
  s.transaction().setProgressVisible(true);
  LogNode(s, slot, kRecallingGroups);
  const std::array<uint8_t, kGroups> before = std::to_array(s.model().record(slot).GroupMember);
  const bool read = co_await ReadGroups(s, slot);
  if (read) FollowMembership(s, slot, before);
  ShowGroupBoxes(s, slot);
  ShowMembershipBox(s);
  s.EnableAll();
  s.transaction().setProgressVisible(false);
}

Task<void> ReadScenesOf(Session& s, Slot slot) {
  LogNode(s, slot, kRecallingScenes);
  co_await ReadScenes(s, slot);
}

// "Recall Scenes"
Task<void> RecallScenesOf(Session& s, Slot slot) {
  s.transaction().setProgressVisible(true);
  tool::core::LongOperation frame;
  frame.closing = [&s, slot] {
    // After a cancel the fields keep what they showed.
    if (!Cancelled(s)) ShowRecalledScenes(s, slot);
    ShowMembershipBox(s);
  };
  co_await tool::core::RunLongOperation(s, frame, ReadScenesOf(s, slot));
  s.transaction().setProgressVisible(false);
}

Task<void> SendGroupsBody(Session& s, Slot slot) {
  LogNode(s, slot, kSendingGroups);
  co_await SendGroupFrames(s, slot);
}

Task<void> SendScenesBody(Session& s, Slot slot) {
  LogNode(s, slot, kSendingScenes);
  co_await SendSceneFrames(s, slot);
}

Task<void> SendAllBody(Session& s) {
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || Cancelled(s)) break;
    if (!s.model().isUsed(slot)) continue;
    s.FlagCancel() = 0;
    s.view().showCancelOperation(true);
    s.DeviceProgress("Send", slot);
    LogNode(s, slot, kSendingGroups);
    co_await SendGroupFrames(s, slot);
    LogNode(s, slot, kSendingScenes);
    co_await SendSceneFrames(s, slot);
    // The device's own end line; the run logs the same after the loop, and an operation says
    // "Cancelled" once.
    if (s.FlagCancel() != 0) s.LogCancelled();
    s.view().showCancelOperation(false);
  }
}

// The matrix click as the one sequence it is while it runs: its question (an emptied group)
// and its edit of the table never come while a send reads the table.
Task<void> ToggleMember(Session& s, int column, int row) {
  if (column <= 0 || row <= 0 || column > kGroups || row > tool::model::kDeviceSlots) co_return;
  const Slot slot = *Slot::device(row - 1);
  if (!s.model().isUsed(slot)) co_return;
  const int g = column - 1;
  // Any byte but 1 is no membership: the click makes it one, and the group exists from then on.
  if (s.model().record(slot).GroupMember[g] == 1) {
    s.model().SetMember(slot, g, false);
    s.RemoveEmptyGroup(g);
  } else {
    s.model().SetMember(slot, g, true);
  }
  s.form().repaintControl(ctl::GroupMatrix);
}

// ---- the operation table -------------------------------------------------------------------

// One control's operation: what it needs before it starts (the entry) and its sequence, given
// the device of the entry when the entry asks for one.
struct Operation {
  tool::core::Control control;
  Entry entry;
  Task<void> (*body)(Session& s, std::optional<Slot> device);
};

// What the "Member of Group(s)" buttons act on: the selected device. The sends ask first.
constexpr Entry kOnDevice{.name = {}, .device = true};
constexpr Entry kAskFirst{.name = {}, .question = kAskSendAll, .frontAfterDecline = true};
constexpr Entry kAskFirstOnDevice{
    .name = {}, .device = true, .question = kAskSendAll, .frontAfterDecline = true};

constexpr std::array<Operation, 10> kOperations{{
    {ctl::RecallGroupsOfDevice, kOnDevice,
     [](Session& s, std::optional<Slot> d) { return RecallGroupsOf(s, *d); }},
    {ctl::RecallScenesOfDevice, kOnDevice,
     [](Session& s, std::optional<Slot> d) { return RecallScenesOf(s, *d); }},
    {ctl::SendGroupsOfDevice, kOnDevice,
     [](Session& s, std::optional<Slot> d) { return SendGroups(s, *d); }},
    {ctl::SendScenesOfDevice, kOnDevice,
     [](Session& s, std::optional<Slot> d) { return SendScenes(s, *d); }},
    {ctl::SendChangesOfDevice, kAskFirstOnDevice,
     [](Session& s, std::optional<Slot> d) { return SendChanges(s, *d); }},
    {ctl::RecallGroupsAndScenes,
     {},
     [](Session& s, std::optional<Slot>) { return RecallAll(s, RecallWhat::ScenesAndGroups); }},
    {ctl::RecallGroupsOfAll,
     {},
     [](Session& s, std::optional<Slot>) { return RecallAll(s, RecallWhat::Groups); }},
    {ctl::RecallScenesOfAll,
     {},
     [](Session& s, std::optional<Slot>) { return RecallAll(s, RecallWhat::Scenes); }},
    {ctl::SendGroupsAndScenes, kAskFirst,
     [](Session& s, std::optional<Slot>) { return SendAllGroupsAndScenes(s); }},
    {ctl::SendChanges, kAskFirst,
     [](Session& s, std::optional<Slot>) { return SendAllChanges(s); }},
}};

}  // namespace

Task<bool> ReadScenes(Session& s, Slot slot) {
  const uint8_t a = slot.address();
  for (int sc = 0; sc < kScenes; ++sc) {
    if (Cancelled(s)) co_return false;
    const QueryResult q =
        co_await Query(s, tool::cmd::QuerySceneLevel(a, static_cast<uint8_t>(sc)));
    if (q.refused) co_return false;
    if (q.answered) {
      s.model().StoreSceneRead(slot, sc, q.value);
      s.known().setScene(a, sc, q.value);
      continue;
    }
    // Silence says nothing about the level: the stored one stays, so a device that missed one
    // query (or a line that went quiet) never turns the table's scenes into "off".
    LogNode(s, slot, std::string(kFailedScene) + std::to_string(sc));
  }
  co_return true;
}

Task<bool> ReadGroups(Session& s, Slot slot) {
  const uint8_t a = slot.address();
  for (int half = 0; half < 2; ++half) {
    if (Cancelled(s)) co_return false;
    const QueryResult q = co_await Query(s, kHalves[half].query(a));
    if (q.refused) co_return false;
    if (!q.answered) {
      // The eight memberships this answer would have set stay as stored; the other half keeps
      // what its own answer said.
      LogNode(s, slot, kHalves[half].failure);
      continue;
    }
    s.model().StoreGroupsRead(slot, half * kGroupsPerAnswer, q.value);
    for (int i = 0; i < kGroupsPerAnswer; ++i)
      s.known().setMember(a, half * kGroupsPerAnswer + i, ((q.value >> i) & 1) != 0);
  }
  co_return true;
}

Task<bool> ReadScenesAndGroups(Session& s, Slot slot) {
  const bool scenes = co_await ReadScenes(s, slot);
  if (!scenes) co_return false;
  const bool groups = co_await ReadGroups(s, slot);
  co_return groups;
}

Task<void> RecallAll(Session& s, RecallWhat what) {
  const RecallVariant v = VariantOf(what);
  tool::core::LongOperation frame;
  frame.completedText = v.completion;
  const std::array<bool, kGroups> hadMembers = GroupsWithMembers(s);
  frame.closing = [&s, v, hadMembers] {
    if (v.groups && !Cancelled(s)) RemoveEmptiedGroups(s, hadMembers);
    if (v.groups) s.RebuildTree();
    s.model().MarkModified();
  };
  co_await tool::core::RunLongOperation(s, frame, RecallBody(s, v));
}

Task<void> SendGroups(Session& s, Slot slot) {
  co_await tool::core::RunLongOperation(s, {}, SendGroupsBody(s, slot));
}

Task<void> SendScenes(Session& s, Slot slot) {
  co_await tool::core::RunLongOperation(s, {}, SendScenesBody(s, slot));
}

Task<void> SendRecordGroupsAndScenes(Session& s, Slot slot) {
  co_await SendGroupsBody(s, slot);
  if (!Cancelled(s)) co_await SendScenesBody(s, slot);
}

Task<void> SendAllGroupsAndScenes(Session& s) {
  s.Log(kSendingAll);
  tool::core::LongOperation frame;
  frame.completedText = kSendAllComplete;
  frame.closing = [&s] { s.form().setWindowEnabled(true); };
  co_await tool::core::RunLongOperation(s, frame, SendAllBody(s));
}

Task<void> SendAllChanges(Session& s) {
  s.Log(kSendingAllChanges);
  co_await RunSendChanges(s, std::nullopt);
}

Task<void> SendChanges(Session& s, Slot slot) {
  co_await RunSendChanges(s, slot);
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
  // The matrix is shown offline too: editing needs no connection.
  s.Enter({.name = ctl::GroupMatrix.name(), .online = false},
          [&s, column, row](auto) { return ToggleMember(s, column, row); });
}

void WireGroupsAndScenes(Session& s) {
  tool::core::ControlEvents& ev = s.events();
  for (const Operation& op : kOperations)
    ev.onClick(op.control, [&s, &op] {
      Entry entry = op.entry;
      entry.name = op.control.name();
      s.Enter(entry, [&s, &op](std::optional<Slot> device) { return op.body(s, device); });
    });
  ev.onCellClick(ctl::GroupMatrix, [&s](int column, int row) { GridGruposClick(s, column, row); });
  s.form().setCellPainter(ctl::GroupMatrix,
                          [&s](int column, int row) { return GridGruposDrawCell(s, column, row); });
}

}  // namespace tool::operations
